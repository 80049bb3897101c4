"""A Result against the program's own outputs: every array bit for bit with
its --json, its charts byte for byte with the files it writes, analyse() of
a file's values equal to read() of the file."""

import json
import os
import subprocess

import numpy as np
import pytest

import dezadari
from conftest import PROGRAM, bits, cli_json, exact, read_values

# The JSON's arrays and the Result's: name, dtype, shape (beats for the scores).
ARRAYS = [
    ("kept_channels", np.int32, (60,)),
    ("channel_means", np.float32, (60,)),
    ("channel_variances", np.float32, (60,)),
    ("eigenvalues", np.float32, (60,)),
    ("explained_variance", np.float64, (60,)),
    ("loadings", np.float32, (3, 60)),
    ("map_values", np.int16, (3, 60)),
    ("scores", np.float32, (3, None)),
    ("signs", np.int32, (3,)),
]

FILES = ["sample", "p01", "p02", "p03", "three", "two", "one", "flat", "odd name"]


def check_against_json(r, text):
    j = json.loads(text)
    assert r.to_dict() == j
    assert r.to_json() == text
    assert r.beats == j["beats"]
    assert r.solver_code == j["solver_code"]
    assert r.file == j["file"]
    for name, dtype, shape in ARRAYS:
        a = getattr(r, name)
        assert a.dtype == dtype, name
        assert a.shape == tuple(r.beats if s is None else s for s in shape), name
        want = exact(np.array(j[name], dtype=object).ravel().tolist(), dtype).reshape(a.shape)
        assert np.array_equal(bits(a), bits(want)), name


@pytest.mark.parametrize("name", FILES)
@pytest.mark.parametrize("signs", [None, True])
def test_every_array_is_the_json_of_the_program_bit_for_bit(study, tmp_path, name, signs):
    path = str(study[name])
    r = dezadari.read(path, align_signs=signs)
    options = ["--align-signs"] if signs else []
    check_against_json(r, cli_json(path, *options, folder=tmp_path))


def test_a_reference_turns_the_signs_as_the_programs_does(study, tmp_path):
    ref = str(study["p01"])
    cli_json(ref, folder=tmp_path / "ref")
    ref_json_file = tmp_path / "ref" / "p01eig.json"
    turned = 0
    for name in ["sample", "p02", "p03", "odd name"]:
        path = str(study[name])
        want = cli_json(path, f"--align-signs={ref}", folder=tmp_path / name)
        by_file = dezadari.read(path, align_signs=ref)
        check_against_json(by_file, want)
        # The reference as its JSON, as a path object and as a Result: the same signs.
        assert dezadari.read(path, align_signs=ref_json_file) == by_file
        assert dezadari.read(path, align_signs=dezadari.read(ref)) == by_file
        turned += int((by_file.signs == -1).sum())
    assert turned > 0, "no component was turned: the files show nothing"


def test_the_eigenvectors_are_the_loadings_before_their_scaling(study):
    r = dezadari.read(study["sample"])
    assert r.eigenvectors.shape == (60, 60) and r.eigenvectors.dtype == np.float32
    v = r.eigenvectors.astype(np.float64)
    # Column j is component j + 1's: orthonormal, and each of the first three
    # runs with its loadings (loading = sqrt(eig) * vector / sqrt(variance)).
    assert np.allclose(v.T @ v, np.eye(60), atol=1e-4)
    for c in range(3):
        scaled = np.sqrt(r.eigenvalues[c]) * v[:, c] / np.sqrt(r.channel_variances.astype(np.float64))
        assert np.allclose(scaled, r.loadings[c], atol=1e-5)


@pytest.mark.parametrize("name", ["sample", "p02", "three", "one", "flat"])
def test_analyse_of_a_files_values_equals_read_of_the_file(study, name):
    path = study[name]
    r = dezadari.read(path)
    values = read_values(path)
    for form in (values, values.astype(np.int64), values.astype(np.uint8), values.tolist(),
                 np.asfortranarray(values), values[::-1][::-1]):
        a = dezadari.analyse(form)
        assert a.file is None and a.title == ""
        d, e = a.to_dict(), r.to_dict()
        assert d.pop("file") == "" and e.pop("file") == str(path)
        assert d == e
        for name_, _, _ in ARRAYS:
            assert np.array_equal(bits(getattr(a, name_)), bits(getattr(r, name_))), name_
        assert np.array_equal(a.eigenvectors, r.eigenvectors)
        assert a.notes == r.notes
        assert len(a.transcript) == len(r.transcript)
    # The same values turned the same way by each rule.
    assert dezadari.analyse(values, align_signs="largest") == dezadari.analyse(values, align_signs=True)
    largest = dezadari.read(path, align_signs=True)
    assert np.array_equal(dezadari.analyse(values, align_signs=True).loadings, largest.loadings)


def test_the_arrays_are_read_only_and_outlive_their_result(study):
    r = dezadari.read(study["p03"])
    keep = [r.loadings, r.scores, r.eigenvectors, r.map_values]
    copies = [k.copy() for k in keep]
    for a in keep:
        with pytest.raises(ValueError):
            a.flat[0] = 1
    del r
    for a, c in zip(keep, copies):
        assert np.array_equal(a, c)


def test_notes_and_transcript_say_what_the_program_says(study, tmp_path):
    flat = dezadari.read(study["flat"])
    assert flat.notes == ["no variation between the beats: every loading is 0"]
    assert not flat.loadings.any() and not flat.explained_variance.any()
    assert dezadari.read(study["two"]).notes and dezadari.read(study["three"]).notes
    assert dezadari.read(study["sample"]).notes == []
    # The transcript is the console of --transcript for the file.
    path = str(study["p03"])
    run = subprocess.run([PROGRAM, "--transcript", "--no-progress", "-o", str(tmp_path), path],
                         capture_output=True, text=True, check=True)
    assert dezadari.read(path).transcript == run.stdout.splitlines()


@pytest.mark.parametrize("fmt", ["png", "bmp", "svg"])
def test_a_chart_is_the_file_the_program_writes(study, tmp_path, fmt):
    path = str(study["p02"])
    subprocess.run([PROGRAM, "--no-progress", "-o", str(tmp_path), "--format", fmt, path], check=True,
                   capture_output=True)
    want = (tmp_path / f"p02eig.{fmt}").read_bytes()
    r = dezadari.read(path)
    chart = r.chart(fmt)
    if fmt == "svg":
        assert isinstance(chart, str) and chart.encode("utf-8") == want
        assert r._repr_svg_() == chart
    else:
        assert isinstance(chart, bytes) and chart == want
    if fmt == "png":
        assert r.chart() == want and r._repr_png_() == want
    # save() picks the format by the suffix, in any case.
    for suffix in (f".{fmt}", f".{fmt.upper()}"):
        out = tmp_path / f"saved{suffix}"
        r.save(out)
        assert out.read_bytes() == want
    r.save(str(tmp_path / f"as-text.{fmt}"))
    assert (tmp_path / f"as-text.{fmt}").read_bytes() == want


def test_a_chart_of_values_carries_the_title_given(study, tmp_path):
    values = read_values(study["p02"])
    titled = dezadari.analyse(values, title="p02")
    assert titled.title == "p02"
    assert titled.chart("png") == dezadari.read(study["p02"]).chart("png")
    assert dezadari.analyse(values).chart("svg") != titled.chart("svg")
    assert dezadari.analyse(values, title="Vorhof ブロック").title == "Vorhof ブロック"


def test_a_result_compares_by_its_content(study):
    a, b = dezadari.read(study["p01"]), dezadari.read(study["p01"])
    assert a == b and not (a != b)
    assert a != dezadari.read(study["p02"])
    assert a != dezadari.analyse(read_values(study["p01"]))  # no file, no title
    assert repr(a).startswith("<dezadari.Result of ") and "500 beats" in repr(a)


def test_the_package_names_its_version_and_licence():
    out = subprocess.run([PROGRAM, "--version"], capture_output=True, text=True, check=True).stdout
    assert out.split()[1] == dezadari.__version__
    assert dezadari.__license__ == "MIT"
    assert dezadari.DataFileError.__mro__[1:3] == (dezadari._FailureError, ValueError)
    assert os.path.basename(dezadari._dezadari.__file__).startswith("_dezadari")
