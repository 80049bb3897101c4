"""Many analyses at once: Python threads calling analyse() and read()
together get what one thread gets, read_many() keeps the order given with a
failed file's exception in its place, and Ctrl-C stops a batch with
KeyboardInterrupt, no thread of it left running."""

import os
import signal
import subprocess
import sys
import textwrap
import threading
import concurrent.futures


import dezadari
from conftest import read_values


def test_eight_threads_analysing_at_once_get_what_one_gets(study):
    inputs = [read_values(study[n]) for n in ("sample", "p01", "p02", "p03", "three", "flat", "odd name")]
    inputs.append(inputs[0][::-1].copy())
    alone = [dezadari.analyse(v, align_signs=True) for v in inputs]
    start = threading.Barrier(8)

    def work(i):
        start.wait()
        got = []
        for round_ in range(6):
            k = (i + round_) % len(inputs)
            got.append((k, dezadari.analyse(inputs[k], align_signs=True)))
            got.append((k, dezadari.read(study["p02"]) if k == 2 else None))
        return got

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        results = list(pool.map(work, range(8)))
    p02 = dezadari.read(study["p02"])
    for got in results:
        for k, r in got[0::2]:
            assert r == alone[k]
        for k, r in got[1::2]:
            assert r is None or r == p02


def test_read_many_keeps_the_order_given_with_failures_in_place(study, damaged):
    names = ["sample", "p01", "p02", "p03", "three", "two", "one", "flat", "odd name"]
    paths = []
    for i, n in enumerate(names):
        paths.append(study[n])
        if i % 3 == 1:
            paths.append(damaged[["bad", "missing", "short"][i // 3]])
    paths += [str(study["p01"]), os.fsencode(str(study["p02"]))]  # repeats, other types
    alone = []
    for p in paths:
        try:
            alone.append(dezadari.read(p))
        except (ValueError, OSError) as e:
            alone.append(e)
    for jobs in (None, 1, 3, 64):
        got = dezadari.read_many(paths, jobs=jobs)
        assert len(got) == len(paths)
        for p, a, g in zip(paths, alone, got):
            assert type(g) is type(a), p
            if isinstance(a, dezadari.Result):
                assert g == a and g.file == os.fsdecode(os.fspath(p))
            elif isinstance(a, OSError):
                assert (g.errno, g.strerror, g.filename) == (a.errno, a.strerror, a.filename)
            else:
                assert g == a
    aligned = dezadari.read_many(paths[:3], align_signs=True)
    assert aligned[0] == dezadari.read(paths[0], align_signs=True)
    ref = dezadari.read(study["p01"])
    assert dezadari.read_many([study["p02"]], align_signs=ref)[0] == dezadari.read(study["p02"], align_signs=ref)


# The child: a batch of many files, a SIGINT sent to itself while it runs
# (from a SIGALRM handler, run between the waiting thread's slices), the
# threads counted before and after, and the bytes read from files (rchar)
# against the batch's whole: a batch that went on to its end read them all.
INTERRUPTED_CHILD = textwrap.dedent("""
    import os, signal, sys, threading
    import dezadari

    def native_threads():
        return len(os.listdir("/proc/self/task"))

    def bytes_read():
        with open("/proc/self/io") as f:
            return int(next(l for l in f if l.startswith("rchar:")).split()[1])

    paths = sys.argv[1:] * 1000
    whole = sum(os.path.getsize(p) for p in paths)
    threading.Thread(target=lambda: None).start()  # any Python thread ends before the batch
    before = (threading.active_count(), native_threads())
    dezadari.read_many(sys.argv[1:2])                # the library has worked once
    signal.signal(signal.SIGALRM, lambda *_: os.kill(os.getpid(), signal.SIGINT))
    signal.setitimer(signal.ITIMER_REAL, 0.3)
    start = bytes_read()
    try:
        dezadari.read_many(paths, jobs=2)
        print("not interrupted")
    except KeyboardInterrupt:
        print("interrupted")
    share = (bytes_read() - start) / whole
    after = (threading.active_count(), native_threads())
    print(before == after, before, after)
    print(0 < share < 0.5, share)
    # The module works as before.
    print(dezadari.read_many(sys.argv[1:3]) == [dezadari.read(p) for p in sys.argv[1:3]])
""")


def test_ctrl_c_stops_a_batch_with_no_thread_left_running(study):
    files = [str(study[n]) for n in ("sample", "p01", "p02", "p03")]
    run = subprocess.run([sys.executable, "-c", INTERRUPTED_CHILD, *files], capture_output=True, text=True,
                         timeout=300)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert lines[0] == "interrupted", run.stdout
    assert lines[1].startswith("True"), run.stdout  # the threads
    assert lines[2].startswith("True"), run.stdout  # the files not begun
    assert lines[3] == "True", run.stdout


def test_a_keyboard_interrupt_at_the_prompt_level_ends_the_program_as_python_does(study, tmp_path):
    # Ctrl-C with Python's default handler: the interpreter ends by SIGINT's
    # status once the batch has stopped, with no thread left to hang it.
    script = tmp_path / "batch.py"
    script.write_text(textwrap.dedent(f"""
        import os, signal, sys
        import dezadari
        signal.signal(signal.SIGALRM, lambda *_: os.kill(os.getpid(), signal.SIGINT))
        signal.setitimer(signal.ITIMER_REAL, 0.3)
        dezadari.read_many({[str(study["sample"])] * 4000!r}, jobs=3)
    """))
    run = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=300)
    assert run.returncode == -signal.SIGINT and "KeyboardInterrupt" in run.stderr, run
