// source/test_source_tables.cpp
// Finding a field source, a power supply and a network element by the
// number that files and cards give them: the first in table order wins, and
// a missing one is null for supplies and elements but stops the run for
// field sources.
#include <gtest/gtest.h>

#include "model/circuit.h"
#include "model/field_sources.h"
#include "model/network.h"
#include "support/test_support.h"

namespace {

TEST(SourceTables, FieldSourceBySeriesNumber) {
   _FIELD_SOURCE source[3] = {};
   source[0].series_no = 7, source[1].series_no = 9, source[2].series_no = 9;
   field_sources = {3, source, nullptr};
   EXPECT_EQ(pointer_of_field_source(9), &source[1]);
   EXPECT_EQ(pointer_of_field_source(7), &source[0]);
   const ChildResult child = run_in_child([] { pointer_of_field_source(8); });
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err.rfind("Field source data series_no 8 is not found.\n", 0), 0u) << child.err;
   field_sources = {0, nullptr, nullptr};
   const ChildResult empty = run_in_child([] { pointer_of_field_source(7); });
   EXPECT_EQ(empty.status, 1);
}

TEST(SourceTables, PowerSupplyById) {
   _POWER_SUPPLY supply[3] = {};
   supply[0].id = 2, supply[1].id = 5, supply[2].id = 5;
   EXPECT_EQ(pointer_of_power_supply(2), nullptr);   // no circuit: no supply
   circuit = _CIRCUIT{};
   circuit.on = 1, circuit.no_series = 1, circuit.no_power_supplies = 3;
   circuit.power_supplies = supply;
   EXPECT_EQ(pointer_of_power_supply(5), &supply[1]);
   EXPECT_EQ(pointer_of_power_supply(2), &supply[0]);
   EXPECT_EQ(pointer_of_power_supply(3), nullptr);
   circuit = _CIRCUIT{};
}

TEST(SourceTables, NetworkElementById) {
   EXPECT_EQ(get_network_element_with_ID(1), nullptr);   // no network
   _NETWORK_ELEMENT element[3] = {};
   element[0].ID = 4, element[1].ID = -4, element[2].ID = 4;
   _NETWORK  net = {};
   _LINKABLE cell[3];
   initialize_linked_list(&net.elements);
   for (int k = 0; k < 3; k++) {
      cell[k] = {nullptr, &element[k]};
      put_linkable_bottom(&cell[k], &net.elements);
   }
   network = &net;
   EXPECT_EQ(get_network_element_with_ID(4), &element[0]);
   EXPECT_EQ(get_network_element_with_ID(-4), &element[1]);   // a CPS1's own resistor
   EXPECT_EQ(get_network_element_with_ID(5), nullptr);
   network = nullptr;
}

}  // namespace
