"""The folder layering check on the real source tree and on planted faults.

    test_check_layers.py SCRIPTS_DIRECTORY SOURCE_DIRECTORY

The real tree must pass. A small tree with one folder per layer must pass
with downward includes and fail on an include that runs upward (which is
also the only way a cycle between folders can form), on a folder that no
layer names, and on an exception whose include is gone.
"""

import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, sys.argv[1])
import check_layers  # noqa: E402

SOURCE = sys.argv[2]


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(text)


class SmallTree:
    """One header per layer; each layer's source includes the layer below."""

    def __init__(self):
        self.directory = tempfile.TemporaryDirectory()
        self.root = self.directory.name
        layers = check_layers.LAYERS
        for level, folder in enumerate(layers):
            write(self.root, f"{folder}/{folder}.h", "// a unit\n")
            below = f'#include "{layers[level - 1]}/{layers[level - 1]}.h"\n' if level else ""
            write(self.root, f"{folder}/{folder}.cpp", f'#include "{folder}/{folder}.h"\n' + below)

    def faults(self, exceptions=()):
        report = io.StringIO()
        count = check_layers.check(self.root, check_layers.LAYERS, list(exceptions), report)
        return count, report.getvalue()


class LayerCheck(unittest.TestCase):
    def test_the_source_tree_is_layered(self):
        report = io.StringIO()
        self.assertEqual(check_layers.check(SOURCE, out=report), 0, report.getvalue())

    def test_downward_includes_pass(self):
        tree = SmallTree()
        self.assertEqual(tree.faults()[0], 0)

    def test_upward_include_fails(self):
        tree = SmallTree()
        bottom, top = check_layers.LAYERS[0], check_layers.LAYERS[-1]
        write(tree.root, f"{bottom}/planted.cpp", f'#include "{top}/{top}.h"\n')
        count, report = tree.faults()
        self.assertEqual(count, 1)
        self.assertIn(f"{bottom}/planted.cpp includes {top}/{top}.h", report)

    def test_include_between_neighbours_closing_a_cycle_fails(self):
        tree = SmallTree()
        lower, upper = check_layers.LAYERS[3], check_layers.LAYERS[4]
        write(tree.root, f"{lower}/back.h", f'#include "{upper}/{upper}.h"\n')
        self.assertEqual(tree.faults()[0], 1)

    def test_folder_without_a_layer_fails(self):
        tree = SmallTree()
        write(tree.root, "stray/stray.cpp", "\n")
        count, report = tree.faults()
        self.assertEqual(count, 1)
        self.assertIn("src/stray/ is no layer", report)

    def test_listed_exception_passes_and_a_stale_one_fails(self):
        tree = SmallTree()
        bottom, top = check_layers.LAYERS[0], check_layers.LAYERS[-1]
        write(tree.root, f"{bottom}/planted.cpp", f'#include "{top}/{top}.h"\n')
        allowed = (f"{bottom}/planted.cpp", f"{top}/{top}.h", "a reason")
        self.assertEqual(tree.faults([allowed])[0], 0)
        os.remove(os.path.join(tree.root, bottom, "planted.cpp"))
        count, report = tree.faults([allowed])
        self.assertEqual(count, 1)
        self.assertIn("no longer occurs", report)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
