"""examples/study.py as a user runs it: its table holds the numbers of the
command line's --summary, its figure is written, a failed file is a row of
its own and the exit status says so."""

import csv
import os
import subprocess
import sys

import pytest

from conftest import PROGRAM, SOURCE_DIR

EXAMPLE = SOURCE_DIR / "examples" / "study.py"


def run_example(*args):
    env = dict(os.environ, MPLBACKEND="Agg")
    return subprocess.run([sys.executable, str(EXAMPLE), *map(str, args)], capture_output=True, text=True,
                          env=env, timeout=300)


def rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


@pytest.mark.parametrize("signs,program_signs", [([], []), (["--align-signs"], ["--align-signs"]),
                                                 (["--align-signs-to", "REF"], ["--align-signs=REF"])])
def test_the_study_table_holds_the_summary_of_the_command_line(study, damaged, tmp_path, signs, program_signs):
    files = [study[n] for n in ("sample", "p01", "p02", "p03", "flat", "odd name")] + [damaged["bad"]]
    ref = str(study["p02"])
    signs = [s.replace("REF", ref) for s in signs]
    program_signs = [s.replace("REF", ref) for s in program_signs]
    run = run_example("-o", tmp_path / "study.png", "--csv", tmp_path / "study.csv", "-j", 3, *signs, *files)
    assert run.returncode == 1, run.stderr
    program = subprocess.run([PROGRAM, "--no-progress", "-o", str(tmp_path / "charts"), "--summary",
                              str(tmp_path / "program.csv"), *program_signs, *map(str, files)],
                             capture_output=True)
    assert program.returncode == 1
    mine, theirs = rows(tmp_path / "study.csv"), rows(tmp_path / "program.csv")
    assert len(mine) == len(theirs) == len(files)
    for m, t in zip(mine, theirs):
        for key in ("file", "status", "beats", "pc1_percent", "pc2_percent", "pc3_percent", "pc123_percent",
                    "solver_code"):
            assert m[key] == t[key], (key, m, t)
        assert t["error"] in m["error"]
    # The table is printed too, a line a file, the failure's message in it.
    assert len([l for l in run.stdout.splitlines() if l.strip()]) >= len(files) + 1
    assert "syntax error" in run.stdout
    png = (tmp_path / "study.png").read_bytes()
    assert png.startswith(b"\x89PNG\r\n\x1a\n") and len(png) > 10_000


def test_a_study_of_good_files_ends_with_status_0(study, tmp_path):
    out = tmp_path / "figure.svg"
    run = run_example("-o", out, study["sample"], study["p02"])
    assert run.returncode == 0, run.stderr
    assert out.read_text().lstrip().startswith("<?xml")
    assert "sample500.txt" in run.stdout and "p02.txt" in run.stdout
