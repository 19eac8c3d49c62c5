// SPDX-License-Identifier: GPL-3.0-or-later
// The embedded-interpreter call. Each injection starts its own interpreter and shuts
// it down before its call returns, so the module's top-level code runs once per
// conversion and no interpreter state leaks from one conversion into the next. A
// failure is told as one line and, for the log, as the interpreter's own report.
#include "metadata/InjectMetadata.h"

// Python.h must come first: it sets feature macros the C library headers read.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

namespace vistorb {
namespace {

constexpr const char* kModuleName = "metadata_utils";
constexpr const char* kFunctionName = "inject_metadata";
constexpr const char* kReasonStart = "The spherical metadata could not be written: ";

// The interpreter is one per process: injections take it in turns. Their own state
// is guarded by the same mutex (there are a few injections a minute at most).
struct InterpreterTurns {
  std::mutex mutex;
  std::condition_variable changed;
  bool taken = false;
};

InterpreterTurns& Turns() {
  static InterpreterTurns turns;
  return turns;
}

// Holds the interpreter from the end of AwaitInterpreter to the end of the scope.
class InterpreterTurn {
 public:
  InterpreterTurn() = default;
  InterpreterTurn(const InterpreterTurn&) = delete;
  InterpreterTurn& operator=(const InterpreterTurn&) = delete;
  ~InterpreterTurn() {
    {
      const std::lock_guard lock(Turns().mutex);
      Turns().taken = false;
    }
    Turns().changed.notify_all();
  }
};

struct DecRef {
  void operator()(PyObject* object) const { Py_XDECREF(object); }
};
// An owned (new) reference.
using PyRef = std::unique_ptr<PyObject, DecRef>;

// Started and shut down by scope, on the calling thread. The configuration is
// isolated: the system's standard library, no PYTHON* environment variables, no
// change to the process's locale or environment (other threads of ours keep
// running meanwhile), no signal handlers (the command line handles Ctrl-C), and
// no __pycache__ written beside the module: installed, that folder belongs to the
// package, and a run as root would leave files there that it does not know. Nor is
// the site module imported: the module needs the standard library alone, and site
// would run every .pth file of the system's and the user's package folders (code of
// anyone who installed a package there) and put them on the search path, which on
// a machine with many packages takes longer than the whole injection.
class Interpreter {
 public:
  Interpreter() {
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    config.install_signal_handlers = 0;
    config.write_bytecode = 0;
    config.site_import = 0;
    const PyStatus status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    started_ = !PyStatus_Exception(status);
    if (!started_ && status.err_msg != nullptr) report_ = status.err_msg;
  }
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;
  ~Interpreter() {
    if (started_) Py_FinalizeEx();
  }

  bool Started() const { return started_; }
  // Why it did not start.
  const std::string& Report() const { return report_; }

 private:
  bool started_ = false;
  std::string report_;
};

// An exception taken from the interpreter (which then has none pending).
struct PythonError {
  PyRef type, value, traceback;
};

PythonError FetchError() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  return {PyRef(type), PyRef(value), PyRef(traceback)};
}

// The text of a str object as the bytes it stands for: paths come back as the
// bytes they were made from.
std::string Bytes(PyObject* text) {
  if (text == nullptr || !PyUnicode_Check(text)) return {};
  const PyRef encoded(PyUnicode_EncodeFSDefault(text));
  if (!encoded) {
    PyErr_Clear();
    return {};
  }
  return {PyBytes_AS_STRING(encoded.get()),
          static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.get()))};
}

std::string StrOf(PyObject* object) {
  if (object == nullptr) return {};
  const PyRef text(PyObject_Str(object));
  if (!text) PyErr_Clear();
  return Bytes(text.get());
}

std::string Attribute(PyObject* object, const char* name) {
  const PyRef attribute(PyObject_GetAttrString(object, name));
  if (!attribute) {
    PyErr_Clear();
    return {};
  }
  return attribute.get() == Py_None ? std::string() : StrOf(attribute.get());
}

std::string TypeName(const PythonError& error) {
  if (error.type == nullptr || !PyType_Check(error.type.get())) return "error";
  return reinterpret_cast<PyTypeObject*>(error.type.get())->tp_name;
}

// The whole report, as Python prints it for an uncaught exception.
std::string Traceback(const PythonError& error) {
  if (error.type == nullptr) return {};
  const PyRef module(PyImport_ImportModule("traceback"));
  const PyRef lines(module ? PyObject_CallMethod(module.get(), "format_exception", "OOO",
                                                 error.type.get(),
                                                 error.value ? error.value.get() : Py_None,
                                                 error.traceback ? error.traceback.get() : Py_None)
                           : nullptr);
  const PyRef empty(PyUnicode_FromString(""));
  const PyRef joined(lines && empty ? PyUnicode_Join(empty.get(), lines.get()) : nullptr);
  if (!joined) {
    PyErr_Clear();
    return TypeName(error) + ": " + StrOf(error.value.get());
  }
  std::string text = Bytes(joined.get());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// One line for the user. The module's own errors say what is wrong with the
// file (without the intermediate file's name, which means nothing to the user);
// a system error gives its reason and path; anything else its type and text.
std::string Describe(const PythonError& error, PyObject* moduleErrorClass,
                     const std::string& inputPath) {
  std::string line;
  PyObject* type = error.type.get();
  if (type != nullptr && PyErr_GivenExceptionMatches(type, PyExc_OSError) && error.value) {
    line = Attribute(error.value.get(), "strerror");
    const std::string file = Attribute(error.value.get(), "filename");
    if (!line.empty() && !file.empty()) line = file + ": " + line;
  }
  if (line.empty() && type != nullptr && moduleErrorClass != nullptr &&
      PyErr_GivenExceptionMatches(type, moduleErrorClass)) {
    line = StrOf(error.value.get());
    const std::string prefix = inputPath + ": ";
    if (line.starts_with(prefix)) line.erase(0, prefix.size());
  }
  if (line.empty()) {
    const std::string text = StrOf(error.value.get());
    line = text.empty() ? TypeName(error) : TypeName(error) + ": " + text;
  }
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

InjectResult Failure(const std::string& reason, const PythonError& error) {
  InjectResult failure;
  failure.reason = kReasonStart + reason;
  failure.detail = Traceback(error);
  return failure;
}

PyRef PathObject(const std::string& pathBytes) {
  return PyRef(PyUnicode_DecodeFSDefaultAndSize(pathBytes.data(),
                                                static_cast<Py_ssize_t>(pathBytes.size())));
}

// Puts the module folder first on sys.path, as an object, so that no other module
// of that name on the system is found before ours.
bool AddToModuleSearchPath(const std::filesystem::path& moduleFolder) {
  if (moduleFolder.empty()) return false;
  PyObject* searchPath = PySys_GetObject("path");  // borrowed
  const PyRef folder = PathObject(moduleFolder.string());
  if (searchPath == nullptr || !PyList_Check(searchPath) || !folder) return false;
  return PyList_Insert(searchPath, 0, folder.get()) == 0;
}

// The module's base class of the errors it raises for a file it cannot handle,
// when it has one.
PyRef ModuleErrorClass(PyObject* module) {
  PyRef errorClass(PyObject_GetAttrString(module, "MetadataError"));
  if (!errorClass) PyErr_Clear();
  if (errorClass && !PyExceptionClass_Check(errorClass.get())) errorClass.reset();
  return errorClass;
}

// The module as loaded for one injection, or why it could not be.
struct LoadedModule {
  PyRef module;
  PyRef errorClass;
  std::optional<InjectResult> failure;
};

LoadedModule LoadModule(const std::filesystem::path& moduleFolder) {
  LoadedModule loaded;
  if (!AddToModuleSearchPath(moduleFolder)) {
    loaded.failure = Failure("the module folder could not be searched", FetchError());
    return loaded;
  }
  loaded.module.reset(PyImport_ImportModule(kModuleName));
  if (!loaded.module) {
    const PythonError error = FetchError();
    loaded.failure = Failure(std::string("the module ") + kModuleName + " could not be loaded (" +
                                 Describe(error, nullptr, {}) + ")",
                             error);
    return loaded;
  }
  loaded.errorClass = ModuleErrorClass(loaded.module.get());
  return loaded;
}

InjectResult CallInjectMetadata(const LoadedModule& loaded, const std::string& inputPath,
                                const std::string& outputPath) {
  const PyRef function(PyObject_GetAttrString(loaded.module.get(), kFunctionName));
  const PyRef input = PathObject(inputPath);
  const PyRef output = PathObject(outputPath);
  // The returned value is never examined: returning normally is success.
  const PyRef result(
      function && input && output
          ? PyObject_CallFunctionObjArgs(function.get(), input.get(), output.get(), nullptr)
          : nullptr);
  if (!result) {
    const PythonError error = FetchError();
    InjectResult failure = Failure(Describe(error, loaded.errorClass.get(), inputPath), error);
    if (error.type != nullptr && error.value &&
        PyErr_GivenExceptionMatches(error.type.get(), PyExc_OSError)) {
      failure.systemReason = Attribute(error.value.get(), "strerror");
      failure.systemErrorPath = Attribute(error.value.get(), "filename");
    }
    return failure;
  }
  InjectResult success;
  success.ok = true;
  return success;
}

}  // namespace

std::filesystem::path FindMetadataModuleFolder() {
  // Never a folder below the working directory: a user converts in folders that
  // others can write into (an unpacked archive, a shared folder, a memory card),
  // and a module placed there would run as that user.
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return program.parent_path().parent_path() / "share" / "vistorb" / "metadata_modual";
}

InjectResult InjectMetadata(const std::string& inputPath, const std::string& outputPath) {
  return InjectMetadata(inputPath, outputPath, FindMetadataModuleFolder());
}

InjectResult InjectMetadata(const std::string& inputPath, const std::string& outputPath,
                            const std::filesystem::path& moduleFolder) {
  return MetadataInjection(moduleFolder).Inject(inputPath, outputPath);
}

MetadataInjection::MetadataInjection(std::filesystem::path moduleFolder)
    : moduleFolder_(std::move(moduleFolder)) {
  try {
    thread_ = std::jthread([this] {
      try {
        InjectResult result = Run();
        const std::lock_guard lock(Turns().mutex);
        result_ = std::move(result);
      } catch (...) {
        const std::lock_guard lock(Turns().mutex);
        thrown_ = std::current_exception();
      }
      Turns().changed.notify_all();
    });
  } catch (const std::system_error&) {
    // No thread: Inject does it all.
  }
}

MetadataInjection::~MetadataInjection() {
  {
    const std::lock_guard lock(Turns().mutex);
    abandoned_ = true;
  }
  Turns().changed.notify_all();
}

InjectResult MetadataInjection::Inject(const std::string& inputPath,
                                       const std::string& outputPath) {
  {
    const std::lock_guard lock(Turns().mutex);
    paths_ = Paths{inputPath, outputPath};
  }
  if (!thread_.joinable()) return Run();
  Turns().changed.notify_all();
  std::unique_lock lock(Turns().mutex);
  Turns().changed.wait(lock, [this] { return result_ || thrown_; });
  if (thrown_) std::rethrow_exception(thrown_);
  return *result_;
}

bool MetadataInjection::AwaitInterpreter() {
  std::unique_lock lock(Turns().mutex);
  Turns().changed.wait(lock, [this] { return !Turns().taken || abandoned_; });
  if (abandoned_) return false;
  Turns().taken = true;
  return true;
}

std::optional<MetadataInjection::Paths> MetadataInjection::AwaitPaths() {
  std::unique_lock lock(Turns().mutex);
  Turns().changed.wait(lock, [this] { return paths_ || abandoned_; });
  return paths_;
}

InjectResult MetadataInjection::Run() {
  if (!AwaitInterpreter()) return {};
  const InterpreterTurn turn;
  const Interpreter interpreter;
  if (!interpreter.Started()) {
    InjectResult failure;
    failure.reason = std::string(kReasonStart) + "the Python interpreter did not start";
    failure.detail = interpreter.Report();
    return failure;
  }
  // Every Python object of the injection is released before the interpreter shuts
  // down; a module that cannot be loaded is told when the injection is asked.
  const LoadedModule loaded = LoadModule(moduleFolder_);
  if (loaded.failure) return *loaded.failure;
  const std::optional<Paths> paths = AwaitPaths();
  if (!paths) return {};
  return CallInjectMetadata(loaded, paths->input, paths->output);
}

}  // namespace vistorb
