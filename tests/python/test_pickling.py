"""Results and errors cross process boundaries: pickled and back they are
equal, bit for bit, whatever the protocol, and a process pool maps read()
over files as this process reads them."""

import concurrent.futures
import copy
import multiprocessing
import pickle

import numpy as np
import pytest

import dezadari
from conftest import bits, read_values


@pytest.mark.parametrize("protocol", range(2, pickle.HIGHEST_PROTOCOL + 1))
def test_a_result_comes_back_equal_in_every_array(study, protocol):
    for name in ("sample", "p03", "one", "flat", "odd name"):
        r = dezadari.read(study[name], align_signs=True)
        back = pickle.loads(pickle.dumps(r, protocol=protocol))
        assert type(back) is dezadari.Result
        assert back == r
        for attr in ("kept_channels", "channel_means", "channel_variances", "eigenvalues", "explained_variance",
                     "eigenvectors", "loadings", "map_values", "scores", "signs"):
            assert np.array_equal(bits(getattr(back, attr)), bits(getattr(r, attr))), attr
        for attr in ("file", "title", "beats", "solver_code", "notes", "transcript"):
            assert getattr(back, attr) == getattr(r, attr), attr
        assert back.to_json() == r.to_json()
        assert back.chart("svg") == r.chart("svg")
    values = dezadari.analyse(read_values(study["p02"]), title="values")
    assert pickle.loads(pickle.dumps(values, protocol=protocol)) == values
    assert copy.deepcopy(values) == values and copy.copy(values) == values


def test_a_damaged_state_is_refused_not_read():
    r = dezadari.analyse(np.arange(3 * 64).reshape(3, 64) % 7)
    state = r.__getstate__()
    for broken in (state[:5], (99,) + state[1:], state[:4] + (b"short",) + state[5:],
                   state[:3] + (0,) + state[4:]):
        with pytest.raises((ValueError, TypeError)):
            dezadari.Result.__new__(dezadari.Result).__setstate__(broken)


def test_errors_come_back_equal(damaged):
    errors = [dezadari.DataFileError("list-directed I/O syntax error", "p.txt", 17, "x12"),
              dezadari.SolutionOverflowError("the eigen solution overflowed", None, None, None)]
    errors += [e for e in dezadari.read_many([damaged["bad"], damaged["short"], damaged["missing"]])]
    for e in errors:
        back = pickle.loads(pickle.dumps(e))
        assert type(back) is type(e) and str(back) == str(e)
        if isinstance(e, OSError):
            assert (back.errno, back.strerror, back.filename) == (e.errno, e.strerror, e.filename)
        else:
            assert back == e and hash(back) == hash(e)
            assert (back.path, back.line, back.text, back.message) == (e.path, e.line, e.text, e.message)
    assert errors[0] != dezadari.DataFileError("list-directed I/O syntax error", "p.txt", 18, "x12")
    assert errors[0] != dezadari.SolutionOverflowError("list-directed I/O syntax error", "p.txt", 17, "x12")


@pytest.mark.parametrize("method", ["spawn", "fork"])
def test_a_process_pool_maps_read_over_files(study, damaged, method):
    paths = [study[n] for n in ("sample", "p01", "p02", "p03", "odd name")]
    here = [dezadari.read(p) for p in paths]
    context = multiprocessing.get_context(method)
    with concurrent.futures.ProcessPoolExecutor(max_workers=3, mp_context=context) as pool:
        there = list(pool.map(dezadari.read, paths))
        assert there == here
        # An error raised in a worker arrives as itself.
        with pytest.raises(dezadari.DataFileError) as caught:
            pool.submit(dezadari.read, damaged["bad"]).result()
        assert caught.value == dezadari.read_many([damaged["bad"]])[0]
        # A batch's list, failures and all, as a worker's return value.
        batch = pool.submit(dezadari.read_many, [paths[0], damaged["bad"], paths[1]]).result()
        assert batch[0] == here[0] and batch[2] == here[1]
        assert isinstance(batch[1], dezadari.DataFileError)
