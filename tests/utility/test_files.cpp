// The file table: its records, the open and close states, reopening in
// either direction, unused post files and the stop on a file that cannot be
// opened.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"
#include "utility/files.h"

// Runs the file table against a scratch directory, so that a test can compare a record's state
// with what lies on disk. SetUp points the global run_directory there, records then go through the
// open and close calls, and the results are read back by path. The member f is freed at the end of
// a test, while tests that make further records free these themselves. Cases that end the process
// run in a child, whose exit status and output are examined afterwards.
class FileTable : public ::testing::Test {
 protected:
   // run_directory is a bare pointer that owns nothing, so what it points at must outlive its use.
   // TearDown resets it before dir is destroyed.
   void SetUp() override { run_directory = dir.path().c_str(); }
   void TearDown() override {
      // Tests that never set f leave it null, so ffile_free is also called on a null record here.
      ffile_free(&f);
      run_directory = "";
      // One test changes this global. Without the reset its name would carry over to later tests
      // in the same process.
      name_control_input = "input";
   }
   ScratchDirectory dir;
   _FFILE *f = nullptr;
};

TEST_F(FileTable, StandingRecordsHaveTheirNamesAndKinds) {
   name_control_input = "my.inp";
   // The name must be set before this call, because the first row expects the control record to
   // carry it already.
   ffile_set();
   static const struct {
      _FFILE **record;
      const char *name;
      TEXT_OR_BINARY kind;
   } table[] = {
      {&ffile_control_input, "my.inp", TEXT_FILE},
      {&ffile_check, "check", TEXT_FILE},
      {&ffile_mesh_gen, "2D_to_3D", TEXT_FILE},
      {&ffile_mesh_data, "mesh_data", BINARY_FILE},
      {&ffile_element_h_matrices, "element_h_matrices", BINARY_FILE},
      {&ffile_element_hi_matrices, "element_hi_matrices", BINARY_FILE},
      {&ffile_element_c_matrices, "element_c_matrices", BINARY_FILE},
      {&ffile_element_e_matrices, "element_e_matrices", BINARY_FILE},
      {&ffile_element_q_matrices, "element_q_matrices", BINARY_FILE},
      {&ffile_system_matrices, "system_matrices", BINARY_FILE},
      {&ffile_r_matrix, "system_r_matrix", BINARY_FILE},
      {&ffile_t_matrix, "system_t_matrix", BINARY_FILE},
      {&ffile_source_matrix, "source_matrix", BINARY_FILE},
      {&ffile_solutions, "solutions", BINARY_FILE},
      {&ffile_old_solutions, "old_solutions", BINARY_FILE},
      {&ffile_print_out, "output", TEXT_FILE},
      {&ffile::print_json, "output.json", TEXT_FILE},
      {&ffile_potentials, "potentials", BINARY_FILE},
      {&ffile_load_vector, "load_vector", BINARY_FILE},
      {&ffile_tmp, "tmp", TEXT_FILE},
      {&ffile_history, "history", TEXT_FILE},
      {&ffile_fcheck, "fcheck", TEXT_FILE},
      {&ffile_flux, "flux", TEXT_FILE},
      {&ffile_motion, "motion", TEXT_FILE},
      {&ffile_cyclic_source, "cyclic_source", BINARY_FILE},
      {&ffile_PSIM, "PSIMout", TEXT_FILE},
      {&ffile_log, "zdl.log", TEXT_FILE},
   };
   // The count is held against a literal, so adding or dropping a row does not compile until the
   // number is changed too.
   static_assert(sizeof table / sizeof table[0] == 27, "the standing table has 27 files");
   for (const auto &row : table) {
      const _FFILE *record = *row.record;
      // This has to stop the test, since the lines below dereference the record.
      ASSERT_NE(record, nullptr) << row.name;
      EXPECT_STREQ(record->name, row.name);
      EXPECT_EQ(record->text_or_binary, row.kind) << row.name;
      EXPECT_EQ(record->state, FFILE_CLOSED) << row.name;
      EXPECT_EQ(record->stream, nullptr) << row.name;
      EXPECT_EQ(record->buffer_size, 327600) << row.name;
      EXPECT_EQ(record->blocked, 0) << row.name;
   }
}

static const struct {
   // Holds the address of the global pointer, not its value. The table exists before
   // ffile_post_set runs, so each test dereferences the row only after that call.
   _FFILE **record;
   const char *name;
} post_table[] = {
   {&ffile_post_geom, "post_geom"},
   {&ffile_post_b_surf, "boundary_surface"},
   {&ffile_post_tr_inter, "t_r_interface"},
   {&ffile_post_current, "current"},
   {&ffile_post_magnetic, "magnetic"},
   {&ffile_post_magnetization, "magnetization"},
   {&ffile_post_forceJB, "force_J_B"},
   {&ffile_post_force, "force"},
   {&ffile_post_torque_to_nodes, "torque_to_nodes"},
   {&ffile_post_disp, "disp"},
   {&ffile_post_elem, "elem"},
   {&ffile_post_s_current, "surface_current"},
   {&ffile_post_heat, "heat"},
   {&ffile_post_s_heat, "surface_heat"},
   {&ffile_post_electric, "electric"},
   {&ffile_post_iron_loss, "iron_loss"},
   {&ffile_post_coil_current, "COIL_current"},
   {&ffile_post_coil_force, "COIL_force"},
   {&ffile_post_b_integ, "B_integ"},
};

TEST_F(FileTable, PostFilesOfTextFormatsOpen) {
   ffile_post_set(2);
   for (const auto &row : post_table) {
      EXPECT_STREQ((*row.record)->name, row.name);
      ASSERT_NE(ffile_open(*row.record, "w"), nullptr) << row.name;
      ffile_close(*row.record);
      EXPECT_TRUE(file_exists(dir.file(row.name))) << row.name;
   }
}

TEST_F(FileTable, PostFilesOfTheHdf5FormatAreUnused) {
   ffile_post_set(HDF5_POST_FORMAT);
   for (const auto &row : post_table) {
      EXPECT_EQ((*row.record)->state, FFILE_UNUSED) << row.name;
      // An unused record gives null and the run goes on, unlike a required file that is missing,
      // where ffile_open ends the process.
      EXPECT_EQ(ffile_open(*row.record, "w"), nullptr) << row.name;
      // Closing must not turn FFILE_UNUSED into FFILE_CLOSED, or a later open would create the
      // file after all.
      ffile_close(*row.record);
      EXPECT_EQ((*row.record)->state, FFILE_UNUSED) << row.name;
      EXPECT_FALSE(file_exists(dir.file(row.name))) << row.name;
   }
}

TEST_F(FileTable, KorvaMeshFileNames) {
   static const char *const names[] = {"pre_geom", "rotor_mesh", "rotor_mesh2", "rotor_mesh13"};
   // Number 0 has a name of its own and 1 carries no digit; from 2 on the number is appended, so
   // 13 gives rotor_mesh13.
   static const int numbers[] = {0, 1, 2, 13};
   for (int k = 0; k < 4; k++) {
      _FFILE *mesh = get_KORVA_mesh_ffile(numbers[k]);
      EXPECT_STREQ(mesh->name, names[k]);
      EXPECT_EQ(mesh->text_or_binary, TEXT_FILE);
      EXPECT_EQ(mesh->state, FFILE_CLOSED);
      // The caller owns the returned record. TearDown frees only f, so each one is released here.
      ffile_free(&mesh);
   }
}

TEST_F(FileTable, ReopeningInTheSameDirectionRewindsWithoutTruncating) {
   f = ffile_create("notes", TEXT_FILE);
   FILE *first = ffile_open(f, "w");
   fputs("abc", first);
   // A non-zero count shows that reopening resets it.
   f->card_count = 5;
   FILE *again = ffile_open(f, "w");
   EXPECT_EQ(again, first);
   EXPECT_EQ(f->state, FFILE_WRITING);
   EXPECT_EQ(f->card_count, 0);
   fputs("X", again);
   ffile_close(f);
   // The second open went back to the start without cutting the file, so X replaced only the a of
   // abc. Truncation would have left X alone.
   EXPECT_EQ(read_whole_file(dir.file("notes")), "Xbc");
}

TEST_F(FileTable, ReopeningInTheOtherDirectionKeepsTheWrites) {
   f = ffile_create("notes", TEXT_FILE);
   fputs("hello", ffile_open(f, "w"));
   // Nothing was flushed or closed by hand, so the reopening itself has to bring the buffered
   // hello to the file before reading starts.
   FILE *reading = ffile_open(f, "r");
   EXPECT_EQ(f->state, FFILE_READING);
   char text[16] = {};
   ASSERT_NE(fgets(text, sizeof text, reading), nullptr);
   EXPECT_STREQ(text, "hello");

   // Mode a counts as the writing direction and continues after hello, where w would start from
   // the front.
   fputs(" world", ffile_open(f, "a"));
   EXPECT_EQ(f->state, FFILE_WRITING);
   ffile_close(f);
   EXPECT_EQ(read_whole_file(dir.file("notes")), "hello world");
}

TEST_F(FileTable, AWorkFileWrittenAnewReplacesThePlainFileAndKeepsOthers) {
   // A reader still holding the old work file reads it whole; a text file
   // is cut in place, and a link put where a work file goes stays a link.
   f = ffile_create("work", BINARY_FILE);
   fputs("old bytes", ffile_open(f, "w"));
   ffile_close(f);
   // Opened with plain fopen, outside the table, so this stream stays on the old file while the
   // record writes a new one under the same name.
   FILE *holder = fopen(dir.file("work").c_str(), "r");
   ASSERT_NE(holder, nullptr);
   fputs("new", ffile_open(f, "w"));
   ffile_close(f);
   char text[16] = {};
   ASSERT_NE(fgets(text, sizeof text, holder), nullptr);
   fclose(holder);
   EXPECT_STREQ(text, "old bytes");
   EXPECT_EQ(read_whole_file(dir.file("work")), "new");

   _FFILE *notes = ffile_create("notes", TEXT_FILE);
   fputs("first", ffile_open(notes, "w"));
   ffile_close(notes);
   // Nothing is read before the rewrite, so the stream's buffer is still empty. The x read later
   // shows that the file itself was cut and refilled; a replaced file would still give the f of
   // first.
   FILE *reader = fopen(dir.file("notes").c_str(), "r");
   fputs("x", ffile_open(notes, "w"));
   ffile_close(notes);
   EXPECT_EQ(fgetc(reader), 'x');
   fclose(reader);
   ffile_free(&notes);

   write_whole_file(dir.file("target"), "kept");
   ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("linked").c_str()), 0);
   _FFILE *linked = ffile_create("linked", BINARY_FILE);
   fputs("through", ffile_open(linked, "w"));
   ffile_close(linked);
   ffile_free(&linked);
   struct stat st;
   // lstat looks at the link itself; stat would follow it and report the target.
   ASSERT_EQ(lstat(dir.file("linked").c_str(), &st), 0);
   EXPECT_TRUE(S_ISLNK(st.st_mode));
   EXPECT_EQ(read_whole_file(dir.file("target")), "through");
}

TEST_F(FileTable, ProbingAMissingFileIsSilent) {
   f = ffile_create("absent", TEXT_FILE);
   // ffile_open2 reports failure by returning null, where ffile_open would stop the run.
   EXPECT_EQ(ffile_open2(f, "r"), nullptr);
   EXPECT_EQ(f->state, FFILE_CLOSED);
   ffile_close(nullptr);
   ffile_close(f);
   EXPECT_EQ(fopen_dir("absent", "r"), nullptr);
}

TEST_F(FileTable, ClosingTwiceClosesOnce) {
   f = ffile_create("notes", TEXT_FILE);
   ffile_open(f, "w");
   ffile_close(f);
   EXPECT_EQ(f->state, FFILE_CLOSED);
   EXPECT_EQ(f->stream, nullptr);
   // The first close cleared the stream, so this one finds nothing to close. Closing the same
   // stream twice would be undefined behaviour.
   ffile_close(f);
   EXPECT_EQ(f->state, FFILE_CLOSED);
}

TEST_F(FileTable, FaultHookFailsAnOpen) {
   f = ffile_create("notes", TEXT_FILE);
   // With 0 the very next open fails, and only that one: the second attempt succeeds.
   fail_file_open_after(0);
   EXPECT_EQ(ffile_open2(f, "w"), nullptr);
   EXPECT_NE(ffile_open2(f, "w"), nullptr);
}

TEST_F(FileTable, MissingRequiredFileStopsAndSaysSoInCheck) {
   const ChildResult child = run_in_child([&] {
      // Must come before the failing open, because the message is also expected in the check file.
      open_files();
      _FFILE *mesh = get_KORVA_mesh_ffile(0);
      ffile_open(mesh, "r");
   });
   const std::string expected =
       "****  file pre_geom cannot be opened **** \nexception error occured!! no.= 1\n";
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err, expected);
   EXPECT_EQ(child.out, "job is finished\n");
   EXPECT_EQ(read_whole_file(dir.file("check")), expected);
}

TEST_F(FileTable, RunDirectoryIsPutInFrontWithoutSeparator) {
   // The directory is joined to the name as plain text, so a prefix ending in run and the name
   // check give runcheck.
   const std::string prefix = dir.path() + "run";
   run_directory = prefix.c_str();
   f = ffile_create("check", TEXT_FILE);
   ffile_open(f, "w");
   ffile_close(f);
   EXPECT_TRUE(file_exists(dir.file("runcheck")));
}

TEST_F(FileTable, AllocationLogOpensInTheRunDirectory) {
   ASSERT_NE(open_alloc_file(), nullptr);
   // This record is an object, not a pointer to one, so it is closed but never passed to
   // ffile_free.
   EXPECT_EQ(ffile_alloc_out.state, FFILE_WRITING);
   ffile_close(&ffile_alloc_out);
   EXPECT_TRUE(file_exists(dir.file("alloc_out")));
}
