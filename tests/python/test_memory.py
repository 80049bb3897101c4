"""10,000 calls leave the process no larger than 5 MB more: results,
arrays, charts, errors and batches all give their memory back."""

import gc


import dezadari
from conftest import read_values


def resident_kb():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS in /proc/self/status")


def calls(values, path, damaged_path, n):
    for i in range(n):
        r = dezadari.analyse(values, align_signs=True, title="memory")
        r.loadings.sum(), r.scores.sum(), r.eigenvectors[0, 0], r.transcript, r.notes
        if i % 10 == 0:
            dezadari.read(path).to_dict()
        if i % 50 == 0:
            r.chart("png"), r.chart("svg")
            try:
                dezadari.read(damaged_path)
            except dezadari.DataFileError:
                pass
            dezadari.read_many([path, damaged_path], jobs=2)


def test_ten_thousand_calls_grow_the_process_by_less_than_5_mb(study, damaged):
    values = read_values(study["p03"])
    calls(values, study["p03"], damaged["bad"], 500)  # allocators and caches at their working size
    gc.collect()
    before = resident_kb()
    calls(values, study["p03"], damaged["bad"], 10_000)
    gc.collect()
    grown = resident_kb() - before
    assert grown < 5 * 1024, f"the process grew by {grown} kB over 10,000 calls"
