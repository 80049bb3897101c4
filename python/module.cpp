// module.cpp - _dezadari, the native half of the Python package dezadari.
//
// A thin layer over the library (dezadari/dezadari.h): it turns Python values
// into the library's and back, and lets go of the GIL while the library works.
// Everything a Python user sees is shaped in dezadari/__init__.py: it checks
// the arguments, names the errors and adds the conveniences; the functions
// here take checked arguments and hand a failure back as a plain tuple
// (kind, message, path, line, text), which __init__.py turns into the
// exception that fits.
//
// A Result's arrays are numpy views of the Result's own memory (the Result
// stays alive as long as one of them does), read-only, so that a Result
// cannot change once made: only the scores, which the library holds per
// component, are copied into one (3, beats) array.
#include <dezadari/dezadari.h>

#include <pybind11/numpy.h>
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

// ---- Python values -------------------------------------------------------

// A path's bytes as Python names them (undecodable bytes kept as surrogates).
py::str path_text(const std::string& bytes) {
    PyObject* s = PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
    if (s == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(s);
}

// Text for people: UTF-8, a byte that is no UTF-8 shown as U+FFFD, as
// the chart draws it.
py::str shown_text(const std::string& bytes) {
    PyObject* s = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "replace");
    if (s == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(s);
}

py::list shown_lines(const std::vector<std::string>& lines) {
    py::list out;
    for (const std::string& l : lines) out.append(shown_text(l));
    return out;
}

const char* kind_name(dezadari::FailureKind kind) {
    switch (kind) {
        case dezadari::FailureKind::file_not_found: return "file_not_found";
        case dezadari::FailureKind::cannot_open: return "cannot_open";
        case dezadari::FailureKind::data_file: return "data_file";
        case dezadari::FailureKind::invalid_argument: return "invalid_argument";
        case dezadari::FailureKind::not_meaningful: return "not_meaningful";
        case dezadari::FailureKind::stopped: return "stopped";
        case dezadari::FailureKind::other: break;
    }
    return "other";
}

// (kind, message, path, line, text): what __init__.py makes an exception of.
py::tuple failure_tuple(const dezadari::Failure& f) {
    return py::make_tuple(kind_name(f.kind), shown_text(f.message), path_text(f.path), f.line, shown_text(f.text));
}

py::object outcome_object(dezadari::Outcome&& o) {
    if (o.ok()) return py::cast(std::move(*o.result));
    return failure_tuple(o.failure);
}

// The tables of components are viewed as one (3, 60) array each.
static_assert(sizeof(dezadari::Result::loadings) == sizeof(float) * dezadari::components * dezadari::kept);
static_assert(sizeof(dezadari::Result::map_values) == sizeof(std::int16_t) * dezadari::components * dezadari::kept);

// A read-only numpy view of n values of the Result held by owner.
template <typename T>
py::array view(const py::object& owner, const T* data, std::vector<py::ssize_t> shape) {
    py::array_t<T> a(shape, data, owner);
    a.attr("flags").attr("writeable") = false;
    return a;
}

// The getter of a property that shows one array of a Result, of the given
// shape, as a read-only numpy view of the Result's own memory.
template <typename T, typename Data>
auto array_property(Data data, std::vector<py::ssize_t> shape) {
    return [data, shape](const py::object& self) {
        return view<T>(self, data(self.cast<const dezadari::Result&>()), shape);
    };
}

py::array scores_array(const dezadari::Result& r) {
    const auto beats = static_cast<py::ssize_t>(r.scores[0].size());
    py::array_t<float> a({static_cast<py::ssize_t>(dezadari::components), beats});
    float* out = a.mutable_data();
    for (int c = 0; c < dezadari::components; ++c) {
        const std::size_t n = std::min(r.scores[c].size(), static_cast<std::size_t>(beats));
        std::fill(std::copy_n(r.scores[c].begin(), n, out + c * beats), out + (c + 1) * beats, 0.0f);
    }
    a.attr("flags").attr("writeable") = false;
    return a;
}

// ---- options -------------------------------------------------------------

// signs: 0 the solver's, 1 the largest loading positive, 2 a reference, whose
// loadings reference holds as (3, 60) float32 (checked by __init__.py).
dezadari::Options options_of(int signs, const py::object& reference, const py::object& title) {
    dezadari::Options o;
    switch (signs) {
        case 0: o.signs = dezadari::SignRule::solver; break;
        case 1: o.signs = dezadari::SignRule::largest; break;
        case 2: {
            o.signs = dezadari::SignRule::reference;
            const auto ref = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(reference);
            if (!ref || ref.ndim() != 2 || ref.shape(0) != dezadari::components || ref.shape(1) != dezadari::kept)
                throw py::value_error("the reference loadings must be a (3, 60) array");
            for (int c = 0; c < dezadari::components; ++c)
                for (int k = 0; k < dezadari::kept; ++k) o.reference[c][k] = ref.at(c, k);
            break;
        }
        default: throw py::value_error("unknown sign rule");
    }
    if (!title.is_none()) o.title = title.cast<std::string>();
    return o;
}

// ---- pickling ------------------------------------------------------------
//
// A Result's state is a tuple of plain Python values, its arrays as bytes of
// little-endian numbers whatever the machine, so that a pickle made on one
// machine reads back bit for bit on another.

constexpr int kStateVersion = 1;

template <typename T>
void put_le(std::string& out, T value) {
    using U = std::conditional_t<sizeof(T) == 2, std::uint16_t, std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
    const U bits = std::bit_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

template <typename T>
T get_le(const char* p) {
    using U = std::conditional_t<sizeof(T) == 2, std::uint16_t, std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
    U bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) bits = static_cast<U>(bits | (static_cast<U>(static_cast<unsigned char>(p[i])) << (8 * i)));
    return std::bit_cast<T>(bits);
}

template <typename T>
py::bytes pack(std::span<const T> values) {
    std::string out;
    out.reserve(values.size() * sizeof(T));
    for (const T v : values) put_le(out, v);
    return py::bytes(out);
}

template <typename T>
void unpack(const py::handle& item, std::span<T> into, const char* what) {
    const std::string bytes = item.cast<std::string>();
    if (bytes.size() != into.size() * sizeof(T))
        throw py::value_error(std::string("not a dezadari Result's state: ") + what + " has the wrong size");
    for (std::size_t i = 0; i < into.size(); ++i) into[i] = get_le<T>(bytes.data() + i * sizeof(T));
}

py::tuple result_state(const dezadari::Result& r) {
    py::list scores;
    for (const auto& s : r.scores) scores.append(pack<float>(s));
    py::list loadings, map_values;
    for (int c = 0; c < dezadari::components; ++c) {
        loadings.append(pack<float>(r.loadings[c]));
        map_values.append(pack<std::int16_t>(r.map_values[c]));
    }
    py::list notes, transcript;
    for (const auto& n : r.notes) notes.append(py::bytes(n));
    for (const auto& t : r.transcript) transcript.append(py::bytes(t));
    return py::make_tuple(kStateVersion, py::bytes(r.file), py::bytes(r.title), r.beats,
                          pack<std::int32_t>(r.kept_channels), pack<float>(r.channel_means),
                          pack<float>(r.channel_variances), pack<float>(r.eigenvalues),
                          pack<double>(r.explained_variance), pack<float>(r.eigenvectors), loadings, map_values,
                          scores, r.solver_code, py::make_tuple(r.signs[0], r.signs[1], r.signs[2]), notes,
                          transcript);
}

dezadari::Result result_from_state(const py::tuple& t) {
    if (t.size() != 17 || t[0].cast<int>() != kStateVersion)
        throw py::value_error("not a dezadari Result's state (or one of another version)");
    dezadari::Result r;
    r.file = t[1].cast<std::string>();
    r.title = t[2].cast<std::string>();
    r.beats = t[3].cast<std::int32_t>();
    if (r.beats < 1 || r.beats > dezadari::max_beats) throw py::value_error("not a dezadari Result's state: beats");
    unpack<std::int32_t>(t[4], r.kept_channels, "kept_channels");
    unpack<float>(t[5], r.channel_means, "channel_means");
    unpack<float>(t[6], r.channel_variances, "channel_variances");
    unpack<float>(t[7], r.eigenvalues, "eigenvalues");
    unpack<double>(t[8], r.explained_variance, "explained_variance");
    unpack<float>(t[9], r.eigenvectors, "eigenvectors");
    const auto loadings = t[10].cast<py::list>(), map_values = t[11].cast<py::list>(), scores = t[12].cast<py::list>();
    if (loadings.size() != 3 || map_values.size() != 3 || scores.size() != 3)
        throw py::value_error("not a dezadari Result's state: components");
    for (std::size_t c = 0; c < 3; ++c) {
        unpack<float>(loadings[c], r.loadings[c], "loadings");
        unpack<std::int16_t>(map_values[c], r.map_values[c], "map_values");
        r.scores[c].resize(static_cast<std::size_t>(r.beats));
        unpack<float>(scores[c], std::span<float>(r.scores[c]), "scores");
    }
    r.solver_code = t[13].cast<std::int32_t>();
    const auto signs = t[14].cast<py::tuple>();
    if (signs.size() != 3) throw py::value_error("not a dezadari Result's state: signs");
    for (std::size_t c = 0; c < 3; ++c) r.signs[c] = signs[c].cast<std::int32_t>();
    for (const auto& n : t[15].cast<py::list>()) r.notes.push_back(n.cast<std::string>());
    for (const auto& l : t[16].cast<py::list>()) r.transcript.push_back(l.cast<std::string>());
    return r;
}

// ---- the calls -----------------------------------------------------------

py::object read_file(const std::string& path, int signs, const py::object& reference) {
    const dezadari::Options o = options_of(signs, reference, py::none());
    dezadari::Outcome outcome;
    {
        py::gil_scoped_release nogil;
        outcome = dezadari::try_read(path, o);
    }
    return outcome_object(std::move(outcome));
}

// values: (beats, 64) int32 (checked by __init__.py); copied before the GIL
// goes, so that another thread may change the caller's array meanwhile.
py::object analyse_values(const py::array_t<std::int32_t, py::array::c_style>& values, int signs,
                   const py::object& reference, const py::object& title) {
    if (values.ndim() != 2 || values.shape(1) != dezadari::channels)
        throw py::value_error("values must be a (beats, 64) array");
    const dezadari::Options o = options_of(signs, reference, title);
    const std::vector<std::int32_t> copy(values.data(), values.data() + values.size());
    const auto beats = static_cast<std::size_t>(values.shape(0));
    dezadari::Outcome outcome;
    {
        py::gil_scoped_release nogil;
        outcome = dezadari::try_analyse(copy, beats, o);
    }
    return outcome_object(std::move(outcome));
}

py::object reference_of(const std::string& path) {
    std::array<std::array<float, dezadari::kept>, dezadari::components> loadings{};
    dezadari::Failure failure;
    bool ok = true;
    {
        py::gil_scoped_release nogil;
        try {
            loadings = dezadari::reference_loadings(path);
        } catch (const dezadari::Error& e) {
            failure = e.failure();
            ok = false;
        } catch (const std::exception& e) {
            failure.message = e.what();
            failure.path = path;
            ok = false;
        }
    }
    if (!ok) return failure_tuple(failure);
    py::array_t<float> a({dezadari::components, dezadari::kept});
    for (int c = 0; c < dezadari::components; ++c)
        std::memcpy(a.mutable_data(c, 0), loadings[c].data(), sizeof(float) * dezadari::kept);
    return a;
}

// The library's read_many on a thread of its own, the GIL let go; this thread
// waits for it in short slices and looks for signals in between. A signal's
// handler that raises (Ctrl-C's KeyboardInterrupt) stops the batch: no
// further file begins, the files in flight end, and the exception is raised
// once every thread of the batch has ended.
py::object read_files(const std::vector<std::string>& paths, int signs, const py::object& reference,
                     unsigned jobs) {
    const dezadari::Options o = options_of(signs, reference, py::none());
    std::vector<dezadari::Outcome> outcomes;
    std::exception_ptr error;
    std::atomic<bool> stop{false};
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool interrupted = false;
    {
        py::gil_scoped_release nogil;
        std::thread batch([&] {
            try {
                outcomes = dezadari::read_many(paths, o, jobs, &stop);
            } catch (...) {
                error = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(m);
            done = true;
            cv.notify_all();
        });
        std::unique_lock<std::mutex> lock(m);
        while (!done) {
            if (cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; })) break;
            if (interrupted) continue;
            lock.unlock();
            {
                py::gil_scoped_acquire gil;
                if (PyErr_CheckSignals() != 0) interrupted = true;  // the error stays set for below
            }
            if (interrupted) stop = true;
            lock.lock();
        }
        lock.unlock();
        batch.join();
    }
    if (interrupted) throw py::error_already_set();
    if (error) std::rethrow_exception(error);
    py::list out;
    for (dezadari::Outcome& oc : outcomes) out.append(outcome_object(std::move(oc)));
    return out;
}

}  // namespace

PYBIND11_MODULE(_dezadari, m) {
    m.doc() = "The native half of the dezadari package: use the package, dezadari, instead.";
    m.attr("channels") = dezadari::channels;
    m.attr("kept") = dezadari::kept;
    m.attr("components") = dezadari::components;
    m.attr("max_beats") = dezadari::max_beats;
    m.def("version", &dezadari::version);

    using dezadari::Result;
    py::class_<Result>(m, "Result", "One analysis: the numbers of the command line's JSON, the eigenvectors, the run's lines.")
        .def_property_readonly(
            "file", [](const Result& r) -> py::object { return r.file.empty() ? py::object(py::none()) : path_text(r.file); },
                               "The data file as given to read() (None for analyse()).")
        .def_property_readonly("title", [](const Result& r) { return shown_text(r.title); }, "The chart's title.")
        .def_property_readonly("beats", [](const Result& r) { return r.beats; }, "The number of beats analysed.")
        .def_property_readonly(
            "kept_channels",
            array_property<std::int32_t>([](const Result& r) { return r.kept_channels.data(); }, {dezadari::kept}),
            "(60,) int32: each kept channel's number in the data file (1 to 64).")
        .def_property_readonly(
            "channel_means",
            array_property<float>([](const Result& r) { return r.channel_means.data(); }, {dezadari::kept}),
            "(60,) float32: each kept channel's mean over the beats.")
        .def_property_readonly(
            "channel_variances",
            array_property<float>([](const Result& r) { return r.channel_variances.data(); }, {dezadari::kept}),
            "(60,) float32: each kept channel's variance.")
        .def_property_readonly(
            "eigenvalues",
            array_property<float>([](const Result& r) { return r.eigenvalues.data(); }, {dezadari::kept}),
            "(60,) float32: all eigenvalues of the covariance matrix, largest first.")
        .def_property_readonly(
            "explained_variance",
            array_property<double>([](const Result& r) { return r.explained_variance.data(); }, {dezadari::kept}),
            "(60,) float64: each eigenvalue's share of their sum (all 0 when it is 0).")
        .def_property_readonly(
            "eigenvectors",
            array_property<float>([](const Result& r) { return r.eigenvectors.data(); },
                                {dezadari::kept, dezadari::kept}),
            "(60, 60) float32: column j is the eigenvector of component j + 1.")
        .def_property_readonly(
            "loadings",
            array_property<float>([](const Result& r) { return r.loadings[0].data(); },
                                {dezadari::components, dezadari::kept}),
            "(3, 60) float32: the loadings of components 1 to 3.")
        .def_property_readonly(
            "map_values",
            array_property<std::int16_t>([](const Result& r) { return r.map_values[0].data(); },
                                {dezadari::components, dezadari::kept}),
            "(3, 60) int16: the numbers the chart shows, 100 x loading truncated.")
        .def_property_readonly("scores", &scores_array, "(3, beats) float32: each beat's score on components 1 to 3.")
        .def_property_readonly("solver_code", [](const Result& r) { return r.solver_code; },
                               "The eigen solver's result code (0 when it converged).")
        .def_property_readonly(
            "signs",
            array_property<std::int32_t>([](const Result& r) { return r.signs.data(); }, {dezadari::components}),
            "(3,) int32: 1, or -1 where the component was turned.")
        .def_property_readonly("notes", [](const Result& r) { return shown_lines(r.notes); },
                               "What the run tells about results that are not all meaningful.")
        .def_property_readonly("transcript", [](const Result& r) { return shown_lines(r.transcript); },
                               "The run's console lines.")
        .def(
            "to_json",
            [](const Result& r) {
                std::string text;
                {
                    py::gil_scoped_release nogil;
                    text = r.to_json();
                }
                return shown_text(text);
            },
             "The JSON the command line's --json writes for this result.")
        .def(
            "_chart",
            [](const Result& r, int format) {
                std::vector<std::uint8_t> bytes;
                {
                    py::gil_scoped_release nogil;
                    bytes = r.chart(static_cast<dezadari::ImageFormat>(format));
                }
                return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            },
            py::arg("format"))
        .def(py::self == py::self)
        .def(py::self != py::self)
        .def(py::pickle([](const Result& r) { return result_state(r); },
                        [](const py::tuple& t) { return result_from_state(t); }));

    // The image formats' numbers for Result._chart.
    m.attr("formats") = py::dict(py::arg("bmp") = static_cast<int>(dezadari::ImageFormat::bmp),
                                 py::arg("png") = static_cast<int>(dezadari::ImageFormat::png),
                                 py::arg("svg") = static_cast<int>(dezadari::ImageFormat::svg));

    m.def("read", &read_file, py::arg("path"), py::arg("signs"), py::arg("reference"));
    m.def("analyse", &analyse_values, py::arg("values"), py::arg("signs"), py::arg("reference"), py::arg("title"));
    m.def("reference_loadings", &reference_of, py::arg("path"));
    m.def("read_many", &read_files, py::arg("paths"), py::arg("signs"), py::arg("reference"), py::arg("jobs"));
}
