#!/usr/bin/env python3
"""The layering check itself: each forbidden arrow in a small tree is caught by its rule,
and the arrows the house allows pass."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import check_layers  # noqa: E402

ALLOWED = {
    "scene/A.cpp": '#include "settings/S.h"\n#include "snow/N.h"\n#include "model/M.h"\n#include "engine/E.h"\n',
    "settings/S.cpp": '#include "model/M.h"\n#include "runtime/R.h"\n#include <string>\n',
    "engine/E.cpp": '#include "mod_RGN_Proc.h"\n#include "engine/internal/mod_RGN_Proc.h"\n',
    "platform/x11/W.cpp": '#include <X11/Xlib.h>\n#include "runtime/Platform.h"\n#include "platform/os/posix/F.h"\n',
    "platform/win32/P.cpp": '#include "platform/common/Scale.h"\n#include "platform/os/windows/F.h"\n',
    "platform/sim/S.cpp": '#include "platform/common/TimerQueue.h"\n#include "platform/os/posix/F.h"\n',
    "platform/os/posix/F.cpp": '#include <unistd.h>\n#include "platform/common/Scale.h"\n#include "runtime/R.h"\n',
    "platform/common/C.cpp": '#include <algorithm>\n#include "runtime/Region.h"\n',
    "app/main.cpp": '#include "platform/x11/X.h"\n#include "scene/Program.h"\n',
    "tests/t.cpp": '#include "engine/internal/mod_RGN_Proc.h"\n#include "platform/sim/S.h"\n',
}

FORBIDDEN = [
    ("snow/N.cpp", '#include "scene/Scene.h"\n', "downward-only"),
    ("model/M.cpp", '#include "settings/S.h"\n', "downward-only"),
    ("settings/S.cpp", '#include "snow/Snow.h"\n', "siblings"),
    ("scene/A.cpp", '#include "engine/internal/mod_RGN_Proc.h"\n', "engine-private"),
    ("scene/B.cpp", '#include "platform/x11/X11Platform.h"\n', "program-above-backends"),
    ("runtime/I.cpp", "#include <unistd.h>\n", "no-os-header"),
    ("engine/E.cpp", "#  ifdef _WIN32\n#endif\n", "no-os-branch"),
    ("platform/win32/W.cpp", '#include "engine/mod_RGN_Data.h"\n', "backend-below-program"),
    ("platform/win32/W.cpp", '#include "platform/os/posix/SettingsFile.h"\n', "os-of-its-backends"),
    ("platform/x11/W.cpp", '#include "platform/win32/Backend.h"\n', "backend-twins"),
    ("platform/common/C.cpp", '#include <X11/Xlib.h>\n', "no-os-header"),
    ("platform/common/C.cpp", '#include "platform/os/posix/F.h"\n', "common-below-all"),
    ("platform/common/D.cpp", '#include "platform/x11/Backend.h"\n', "common-below-all"),
    ("platform/os/posix/G.cpp", '#include "platform/os/windows/F.h"\n', "common-below-all"),
    ("engine/E.cpp", '#include "tests/support/Harness.h"\n', "no-test-code"),
    ("settings/CMakeLists.txt", "target_link_libraries(pw_settings PUBLIC pw_scene)\n", "downward-only-links"),
]


def tree(files):
    root = tempfile.TemporaryDirectory()
    for name, text in files.items():
        path = pathlib.Path(root.name, name)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
    return root


class LayerCheck(unittest.TestCase):
    def test_the_allowed_arrows_pass(self):
        with tree(ALLOWED) as root:
            self.assertEqual(check_layers.violations(pathlib.Path(root)), [])

    def test_each_forbidden_arrow_is_named_by_its_rule(self):
        for name, text, rule in FORBIDDEN:
            with self.subTest(file=name, rule=rule):
                with tree({**ALLOWED, name: text}) as root:
                    found = check_layers.violations(pathlib.Path(root))
                    self.assertEqual(len(found), 1, found)
                    self.assertIn(name.split("/CMakeLists")[0], found[0])
                    self.assertIn(rule + ":", found[0])


if __name__ == "__main__":
    unittest.main()
