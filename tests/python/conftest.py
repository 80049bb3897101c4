"""Shared fixtures of the Python module's tests: the program of the same build
(the oracle), data files written here or by make_sample, and the readers of
the program's JSON as exact arrays."""

import os
import pathlib
import subprocess

import numpy as np
import pytest

PROGRAM = os.environ.get("DEZADARI_PROGRAM", "build/dezadari")
MAKE_SAMPLE = os.environ.get("DEZADARI_MAKE_SAMPLE", "build/samples/make_sample")
SOURCE_DIR = pathlib.Path(os.environ.get("DEZADARI_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
SAMPLE = SOURCE_DIR / "samples" / "sample500.txt"


def write_at(path, values, first_line=None):
    """An AT data file of values (beats x 64), 8 values a line, as files of the
    field lay them out."""
    values = np.asarray(values)
    lines = [first_line if first_line is not None else f"{len(values)}  written by the tests"]
    for b, beat in enumerate(values, 1):
        lines.append(str(b))
        for i in range(0, 64, 8):
            lines.append(" ".join(str(int(v)) for v in beat[i:i + 8]))
    pathlib.Path(path).write_text("\n".join(lines) + "\n")
    return pathlib.Path(path)


def read_values(path):
    """The (beats, 64) values of a file written by write_at or make_sample."""
    rows = pathlib.Path(path).read_text().split("\n")
    beats = int(rows[0].split()[0])
    nums = []
    for line in rows[1:]:
        nums.append([int(x) for x in line.split()])
    flat = []
    i = 0
    for _ in range(beats):
        i += 1  # the beat's header line
        beat = []
        while len(beat) < 64:
            beat.extend(nums[i])
            i += 1
        flat.append(beat[:64])
    return np.array(flat, dtype=np.int32)


def make_sample(path, beats, seed):
    subprocess.run([MAKE_SAMPLE, str(beats), str(path), str(seed)], check=True)
    return pathlib.Path(path)


def cli_json(path, *options, folder):
    """The JSON the program writes for path with --json and options."""
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    run = subprocess.run([PROGRAM, "--json", "--no-progress", "-o", str(folder), *options, str(path)],
                         capture_output=True, text=True)
    stem = pathlib.Path(path).name
    stem = stem[:-4] if stem.lower().endswith(".txt") else stem
    out = folder / f"{stem}eig.json"
    assert out.exists(), f"the program wrote no JSON for {path}: {run.stderr}"
    return out.read_text()


def exact(values, dtype):
    """A JSON list as an array of dtype, null as NaN, for comparing bits."""
    return np.array([np.nan if v is None else v for v in values], dtype=dtype)


def bits(a):
    a = np.ascontiguousarray(a)
    return a.view({2: np.uint16, 4: np.uint32, 8: np.uint64}[a.dtype.itemsize])


@pytest.fixture(scope="session")
def study(tmp_path_factory):
    """Files of a small study: the bundled sample, realistic files of several
    sizes, few beats, beats that do not vary, and a file in a folder whose
    name needs quoting."""
    d = tmp_path_factory.mktemp("study")
    files = {
        "sample": SAMPLE,
        "p01": make_sample(d / "p01.txt", 500, 1),
        "p02": make_sample(d / "p02.txt", 320, 2),
        "p03": make_sample(d / "p03.txt", 37, 3),
        "three": make_sample(d / "three.txt", 3, 4),
        "two": make_sample(d / "two.txt", 2, 5),
        "one": make_sample(d / "one.txt", 1, 6),
        "flat": write_at(d / "flat.txt", np.full((20, 64), 57)),
    }
    (d / "a b;c").mkdir()
    files["odd name"] = make_sample(d / "a b;c" / "p 04.TXT", 90, 7)
    return files


@pytest.fixture(scope="session")
def damaged(tmp_path_factory):
    """Files the program refuses, with what it says about them."""
    d = tmp_path_factory.mktemp("damaged")
    good = read_values(SAMPLE)[:5]
    short = write_at(d / "short.txt", good)
    text = short.read_text().split("\n")
    (d / "short.txt").write_text("\n".join(text[:30]) + "\n")
    bad = write_at(d / "bad.txt", good)
    lines = bad.read_text().split("\n")
    lines[12] = "67 73 x12 83 91 96 67 72"
    bad.write_text("\n".join(lines) + "\n")
    many = write_at(d / "many.txt", good, first_line="501")
    (d / "folder.txt").mkdir()
    return {"short": short, "bad": bad, "many": many, "folder": d / "folder.txt",
            "missing": d / "missing.txt", "missing folder": d / "nowhere" / "p.txt"}
