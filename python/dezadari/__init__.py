"""dezadari: the principal components of body-surface activation times.

Reads AT data files (or takes the values from memory) the way the program
dezadari does, with its numbers to the bit, and gives the three loading maps
as a chart::

    import dezadari
    r = dezadari.read("study/p01.txt")
    r.explained_variance[:3]        # float64, the shares of components 1 to 3
    r.loadings                      # (3, 60) float32
    r.save("p01eig.png")

    results = dezadari.read_many(paths, jobs=8)   # a failed file's entry is its exception

Errors: DataFileError (a ValueError) for a file that cannot be read as an AT
data file, with .path, .line and .text; FileNotFoundError for a missing file;
SolutionOverflowError (a ValueError) when the eigen solution overflowed single
precision; TypeError or ValueError for values or arguments that are no
analysis. Results and errors pickle, and come back equal.
"""

import errno as _errno
import json as _json
import os as _os

import numpy as _np

from . import _dezadari

__all__ = [
    "Result",
    "DataFileError",
    "SolutionOverflowError",
    "read",
    "analyse",
    "read_many",
    "__version__",
    "__license__",
]

__version__ = _dezadari.version()
__license__ = "MIT"

CHANNELS = _dezadari.channels
KEPT_CHANNELS = _dezadari.kept
COMPONENTS = _dezadari.components
MAX_BEATS = _dezadari.max_beats

Result = _dezadari.Result
Result.__module__ = __name__


# ---- errors ---------------------------------------------------------------

class _FailureError(ValueError):
    """A failure of the analysis, with the place it names."""

    def __init__(self, message, path=None, line=None, text=None):
        self.message = message
        self.path = path
        self.line = line
        self.text = text
        super().__init__(f"{path}: {message}" if path else message)

    def __reduce__(self):
        return (type(self), (self.message, self.path, self.line, self.text))

    def _key(self):
        return (type(self), self.message, self.path, self.line, self.text)

    def __eq__(self, other):
        if not isinstance(other, _FailureError):
            return NotImplemented
        return self._key() == other._key()

    def __hash__(self):
        return hash(self._key())

    def __repr__(self):
        return (f"{type(self).__name__}({self.message!r}, path={self.path!r}, "
                f"line={self.line!r}, text={self.text!r})")


class DataFileError(_FailureError):
    """A file that cannot be read as an AT data file.

    .path is the file as given, .line the line where reading stopped (or
    None), .text the value that could not be read (or None), .message what
    is wrong, worded as the command line words it.
    """


class SolutionOverflowError(_FailureError):
    """The eigen solution overflowed single precision: the maps mean nothing.

    The data were read (values whose deviations reach about 10^9 do this);
    .path is the file as given, None for values given to analyse().
    """


def _error(failure, given=None):
    """The exception for a failure tuple of the native module; given is the
    path as the caller gave it (its filename for an OSError)."""
    kind, message, path, line, text = failure
    path = path or None
    line = line or None
    text = text or None
    filename = given if given is not None else path
    if kind == "file_not_found":
        return FileNotFoundError(_errno.ENOENT, message, filename)
    if kind == "cannot_open":
        if path is not None and _os.path.isdir(path):
            return IsADirectoryError(_errno.EISDIR, message, filename)
        if path is not None and _os.path.exists(path) and not _os.access(path, _os.R_OK):
            return PermissionError(_errno.EACCES, message, filename)
        return OSError(_errno.EIO, message, filename)
    if kind == "data_file":
        return DataFileError(message, path, line, text)
    if kind == "not_meaningful":
        return SolutionOverflowError(message, path, line, text)
    if kind == "invalid_argument":
        return ValueError(f"{path}: {message}" if path else message)
    if kind == "stopped":
        return InterruptedError(_errno.EINTR, message, filename)
    if "memory" in message:
        return MemoryError(message)
    return RuntimeError(f"{path}: {message}" if path else message)


def _checked(outcome, given=None):
    if isinstance(outcome, tuple):
        raise _error(outcome, given)
    return outcome


# ---- arguments ------------------------------------------------------------

def _path(path, what="path"):
    """A path's value (str or bytes) and the bytes the library opens."""
    if not isinstance(path, (str, bytes, _os.PathLike)):
        raise TypeError(f"{what} must be a str, bytes or os.PathLike: got {type(path).__name__}")
    given = _os.fspath(path)
    return given, _os.fsencode(given)


def _sign_rule(align_signs):
    """(rule, reference loadings) for the native calls."""
    if align_signs is None or align_signs is False:
        return 0, None
    if align_signs is True or (isinstance(align_signs, str) and align_signs == "largest"):
        return 1, None
    if isinstance(align_signs, Result):
        return 2, align_signs.loadings
    if isinstance(align_signs, (str, bytes, _os.PathLike)):
        given, raw = _path(align_signs, "align_signs")
        return 2, _checked(_dezadari.reference_loadings(raw), given)
    raise TypeError("align_signs must be None, True (or 'largest'), the path of a reference "
                    f"(a JSON or an AT data file) or a Result: got {type(align_signs).__name__}")


def _values(values):
    """values as a C-ordered (beats, 64) int32 array, or the error that says why not."""
    a = values if isinstance(values, _np.ndarray) else _np.asarray(values)
    if a.dtype.kind not in "iu":
        raise TypeError(f"values must be an integer array of shape (beats, {CHANNELS}): got dtype {a.dtype}")
    if a.ndim != 2 or a.shape[1] != CHANNELS:
        raise ValueError(f"values must have the shape (beats, {CHANNELS}), a row of {CHANNELS} channels a beat: "
                         f"got shape {a.shape}")
    if not 1 <= a.shape[0] <= MAX_BEATS:
        raise ValueError(f"values must hold 1 to {MAX_BEATS} beats: got {a.shape[0]}")
    if a.dtype.itemsize > 4 or a.dtype == _np.uint32:
        low, high = -(2**31), 2**31 - 1
        wide = (a < low) | (a > high)
        if wide.any():
            beat, channel = (int(i) for i in _np.argwhere(wide)[0])
            raise ValueError(f"values must fit in 32 bits: got {a[beat, channel]} at beat {beat + 1}, "
                             f"channel {channel + 1}")
    return _np.ascontiguousarray(a, dtype=_np.int32)


# ---- the analysis ---------------------------------------------------------

def read(path, align_signs=None):
    """The analysis of the AT data file at path (str, bytes or os.PathLike).

    align_signs: None (the signs the solver gives), True or "largest" (each
    component's loading of largest magnitude positive), the path of a
    reference (a JSON the program wrote or an AT data file: each component
    turned to agree with its loadings) or a Result (its loadings).
    The chart's title is the file's stem, as the command line draws it.
    """
    given, raw = _path(path)
    rule, reference = _sign_rule(align_signs)
    return _checked(_dezadari.read(raw, rule, reference), given)


def analyse(values, align_signs=None, title=None):
    """The analysis of values given in memory: an integer array of shape
    (beats, 64), 1 to 500 beats, channels 1 to 64 of each beat as an AT data
    file lists them. align_signs as for read(); title the chart's (None: none).
    analyse() of a file's values equals read() of the file but for file,
    title and the transcript's echo of the name.
    """
    a = _values(values)
    if title is not None and not isinstance(title, str):
        raise TypeError(f"title must be a str or None: got {type(title).__name__}")
    rule, reference = _sign_rule(align_signs)
    return _checked(_dezadari.analyse(a, rule, reference, title))


def read_many(paths, jobs=None, align_signs=None):
    """read() of many files on the library's own threads, in the order given.

    A file that fails has its exception as its entry (not raised). jobs is
    the number of threads (None: one per processor, never more than there
    are files). Ctrl-C (KeyboardInterrupt) stops the batch: no further file
    begins, the files in flight end, and the exception is raised once every
    thread of the batch has ended.
    """
    if isinstance(paths, (str, bytes, _os.PathLike)):
        raise TypeError("paths must be an iterable of paths, not one path: use read() for one file, "
                        "or read_many([path])")
    given = []
    raw = []
    for p in paths:
        g, r = _path(p, "each path")
        given.append(g)
        raw.append(r)
    if jobs is None:
        jobs = 0
    elif isinstance(jobs, bool) or not isinstance(jobs, int):
        raise TypeError(f"jobs must be an int or None: got {type(jobs).__name__}")
    elif jobs < 1:
        raise ValueError(f"jobs must be at least 1 (or None for one per processor): got {jobs}")
    rule, reference = _sign_rule(align_signs)
    if not raw:
        return []
    outcomes = _dezadari.read_many(raw, rule, reference, jobs)
    return [_error(o, g) if isinstance(o, tuple) else o for o, g in zip(outcomes, given)]


# ---- Result's conveniences -------------------------------------------------

_FORMATS = {"bmp": "bmp", "png": "png", "svg": "svg"}
_SUFFIXES = {".bmp": "bmp", ".png": "png", ".svg": "svg"}


def _chart(self, format="png"):
    """The chart of the three maps: the bytes of the file the command line
    writes in that format ("png", "bmp"), or for "svg" its text."""
    if not isinstance(format, str):
        raise TypeError(f"format must be a str: got {type(format).__name__}")
    name = _FORMATS.get(format.lower())
    if name is None:
        raise ValueError(f"unknown chart format {format!r}: want 'png', 'bmp' or 'svg'")
    data = self._chart(_dezadari.formats[name])
    return data.decode("utf-8") if name == "svg" else data


def _save(self, path):
    """Writes the chart to path, in the format its suffix names (.png, .bmp
    or .svg, in any case)."""
    given, _ = _path(path)
    suffix = _os.path.splitext(_os.fsdecode(given))[1].lower()
    name = _SUFFIXES.get(suffix)
    if name is None:
        raise ValueError(f"cannot tell the chart's format from {_os.fsdecode(given)!r}: "
                         "its name must end in .png, .bmp or .svg")
    data = self._chart(_dezadari.formats[name])
    with open(given, "wb") as f:
        f.write(data)


def _to_dict(self):
    """The content of the JSON the command line's --json writes for this
    result (its "file" the path given to read())."""
    return _json.loads(self.to_json())


def _repr(self):
    share = self.explained_variance[:3] * 100
    where = repr(self.file) if self.file is not None else "values"
    return (f"<dezadari.Result of {where}: {self.beats} beats, "
            f"pc1 {share[0]:.2f}%, pc2 {share[1]:.2f}%, pc3 {share[2]:.2f}%>")


Result.chart = _chart
Result.save = _save
Result.to_dict = _to_dict
Result._repr_png_ = lambda self: self.chart("png")
Result._repr_svg_ = lambda self: self.chart("svg")
Result.__repr__ = _repr
