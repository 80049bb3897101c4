"""The package as cmake --install puts it (component python, as make install
and the Debian package take it): found in the staged dist-packages with
nothing of the build folder, and the same analysis."""

import os
import subprocess
import sys

from conftest import SAMPLE

BUILD = os.environ.get("DEZADARI_BUILD_DIR", "build")


def test_the_installed_package_imports_and_analyses_alone(tmp_path):
    cmake = os.environ.get("DEZADARI_CMAKE", "cmake")
    subprocess.run([cmake, "--install", BUILD, "--component", "python", "--prefix", str(tmp_path / "usr")],
                   check=True, capture_output=True)
    [site] = (tmp_path / "usr" / "lib").glob("python3*/dist-packages")
    names = sorted(p.name for p in (site / "dezadari").iterdir())
    assert names[0] == "__init__.py" and names[1].startswith("_dezadari.") and names[1].endswith(".so")
    # A fresh interpreter whose path holds the staged tree alone (no build folder).
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(site)
    code = ("import dezadari, sys; r = dezadari.read(sys.argv[1]); "
            "print(dezadari.__file__); print(r.to_json(), end='')")
    run = subprocess.run([sys.executable, "-c", code, str(SAMPLE)], capture_output=True, text=True, env=env,
                         cwd=tmp_path, check=True)
    where, json_text = run.stdout.split("\n", 1)
    assert where == str(site / "dezadari" / "__init__.py")
    import dezadari
    assert json_text == dezadari.read(SAMPLE).to_json()
    # The extension needs no library of the program beside it.
    ldd = subprocess.run(["ldd", str(site / "dezadari" / names[1])], capture_output=True, text=True).stdout
    assert "dezadari" not in ldd.replace(str(site), "")
