"""What the module refuses and how it says so: a file's failure as the
exception that fits, worded as the program words it; values, arguments and
formats that are no analysis as TypeError or ValueError saying what was
given and what is wanted."""

import errno
import os
import subprocess

import numpy as np
import pytest

import dezadari
from conftest import PROGRAM, SAMPLE, read_values, write_at


def program_message(path):
    """The program's line on standard error for a file of a batch, without
    its "dezadari: " (the file and what is wrong with it)."""
    run = subprocess.run([PROGRAM, "--no-progress", "-o", os.path.dirname(str(path)) or ".", str(path)],
                         capture_output=True, text=True)
    assert run.returncode == 1, run
    line = run.stderr.strip().split("\n")[-1]
    assert line.startswith("dezadari: ")
    return line[len("dezadari: "):]


# name, the exception, the line, the text read, a word of the message
FILE_FAILURES = [
    ("missing", FileNotFoundError, None, None, "not found"),
    ("missing folder", FileNotFoundError, None, None, "not found"),
    ("folder", IsADirectoryError, None, None, ""),
    ("short", dezadari.DataFileError, 30, None, "end-of-file"),
    ("bad", dezadari.DataFileError, 13, "x12", "syntax error"),
    ("many", dezadari.DataFileError, None, None, "501"),
]


@pytest.mark.parametrize("name,kind,line,text,word", FILE_FAILURES, ids=[c[0] for c in FILE_FAILURES])
def test_a_file_that_cannot_be_analysed_raises_what_the_program_reports(damaged, name, kind, line, text, word):
    path = damaged[name]
    for given in (str(path), path, os.fsencode(str(path))):
        with pytest.raises(kind) as caught:
            dezadari.read(given)
        e = caught.value
        if issubclass(kind, OSError):
            assert e.filename == os.fspath(given)  # as open() names it
            assert e.errno == (errno.ENOENT if kind is FileNotFoundError else errno.EISDIR)
            assert word in e.strerror
        else:
            assert isinstance(e, ValueError)
            assert (e.path, e.line, e.text) == (str(path), line, text)
            assert word in e.message
            assert str(e) == program_message(path)
    # read_many hands back the same exception as its entry, raising nothing.
    [entry] = dezadari.read_many([path])
    assert type(entry) is kind
    if kind is dezadari.DataFileError:
        assert entry == e


OVERFLOW = np.array([[(-1600000000 if b % 2 == 0 else 1600000000) + 1000 * c for c in range(1, 65)]
                     for b in range(1, 21)], dtype=np.int64)


def test_an_overflowed_solution_is_its_own_value_error(tmp_path):
    path = write_at(tmp_path / "huge.txt", OVERFLOW)
    with pytest.raises(dezadari.SolutionOverflowError) as caught:
        dezadari.read(path)
    e = caught.value
    assert isinstance(e, ValueError) and not isinstance(e, dezadari.DataFileError)
    assert "overflowed single precision" in e.message
    assert str(e) == program_message(path)
    assert e.path == str(path)
    with pytest.raises(dezadari.SolutionOverflowError) as from_values:
        dezadari.analyse(OVERFLOW)
    assert from_values.value.path is None and from_values.value.message == e.message


# values, the exception, words its message must hold (what was given, what is wanted)
BAD_VALUES = [
    (np.zeros((5, 64)), TypeError, ["float64", "integer", "(beats, 64)"]),
    (np.zeros((5, 64), dtype=bool), TypeError, ["bool", "integer"]),
    (np.full((5, 64), "7"), TypeError, ["<U1", "integer"]),
    ([[1.5] * 64] * 3, TypeError, ["float64"]),
    (np.zeros((5, 63), dtype=np.int32), ValueError, ["(5, 63)", "(beats, 64)"]),
    (np.zeros(64, dtype=np.int32), ValueError, ["(64,)", "(beats, 64)"]),
    (np.zeros((2, 5, 64), dtype=np.int32), ValueError, ["(2, 5, 64)"]),
    (np.zeros((0, 64), dtype=np.int32), ValueError, ["1 to 500 beats", "got 0"]),
    (np.zeros((501, 64), dtype=np.int32), ValueError, ["1 to 500 beats", "got 501"]),
    (np.where(np.arange(320).reshape(5, 64) == 133, 2**31, 0), ValueError,
     ["32 bits", "2147483648", "beat 3, channel 6"]),
    (np.where(np.arange(320).reshape(5, 64) == 64, -(2**31) - 1, 0), ValueError, ["-2147483649", "beat 2, channel 1"]),
    (np.full((5, 64), 2**32 - 1, dtype=np.uint32), ValueError, ["4294967295", "beat 1, channel 1"]),
]


@pytest.mark.parametrize("values,kind,words", BAD_VALUES)
def test_values_that_are_no_analysis_are_refused_saying_what_was_given(values, kind, words):
    with pytest.raises(kind) as caught:
        dezadari.analyse(values)
    for w in words:
        assert w in str(caught.value)


def test_the_range_of_values_ends_at_32_bits_exactly():
    edge = np.zeros((4, 64), dtype=np.int64)
    edge[1, 7] = 2**31 - 1
    edge[2, 9] = -(2**31)
    as32 = dezadari.analyse(edge.astype(np.int32))
    assert dezadari.analyse(edge) == as32


def test_a_reference_that_cannot_be_read_fails_as_its_file_does(damaged, study):
    with pytest.raises(FileNotFoundError) as caught:
        dezadari.read(study["p01"], align_signs=damaged["missing"])
    assert caught.value.filename == str(damaged["missing"])
    with pytest.raises(dezadari.DataFileError):
        dezadari.read(study["p01"], align_signs=str(damaged["bad"]))
    with pytest.raises(FileNotFoundError):
        dezadari.read_many([study["p01"]], align_signs=str(damaged["missing"]))


# the call, the exception, words its message must hold
BAD_ARGUMENTS = [
    (lambda: dezadari.read(7), TypeError, ["path", "int"]),
    (lambda: dezadari.read(SAMPLE, align_signs=1), TypeError, ["align_signs", "int"]),
    (lambda: dezadari.read(SAMPLE, align_signs=np.zeros((3, 60))), TypeError, ["align_signs", "ndarray"]),
    (lambda: dezadari.analyse(np.zeros((3, 64), np.int32), title=b"x"), TypeError, ["title", "bytes"]),
    (lambda: dezadari.analyse(np.zeros((3, 64), np.int32), align_signs="smallest"), FileNotFoundError, ["smallest"]),
    (lambda: dezadari.read_many(str(SAMPLE)), TypeError, ["not one path"]),
    (lambda: dezadari.read_many(SAMPLE), TypeError, ["not one path"]),
    (lambda: dezadari.read_many([SAMPLE, 3]), TypeError, ["path", "int"]),
    (lambda: dezadari.read_many([SAMPLE], jobs=0), ValueError, ["jobs", "got 0"]),
    (lambda: dezadari.read_many([SAMPLE], jobs=2.0), TypeError, ["jobs", "float"]),
    (lambda: dezadari.read_many([SAMPLE], jobs=True), TypeError, ["jobs", "bool"]),
    (lambda: dezadari.read(SAMPLE).chart("gif"), ValueError, ["'gif'", "png"]),
    (lambda: dezadari.read(SAMPLE).chart(2), TypeError, ["format", "int"]),
    (lambda: dezadari.read(SAMPLE).save("chart.jpg"), ValueError, ["chart.jpg", ".png, .bmp or .svg"]),
    (lambda: dezadari.read(SAMPLE).save("chart"), ValueError, ["'chart'"]),
]


@pytest.mark.parametrize("call,kind,words", BAD_ARGUMENTS)
def test_arguments_that_make_no_sense_are_refused_saying_what_was_given(call, kind, words, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(kind) as caught:
        call()
    for w in words:
        assert w in str(caught.value)
    assert os.listdir(tmp_path) == []


def test_false_and_none_keep_the_solvers_signs():
    values = read_values(SAMPLE)
    plain = dezadari.analyse(values)
    assert dezadari.analyse(values, align_signs=False) == plain
    assert (plain.signs == 1).all()


def test_an_empty_batch_is_an_empty_list():
    assert dezadari.read_many([]) == []
    assert dezadari.read_many(iter([])) == []
