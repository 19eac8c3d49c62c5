// The embedded-interpreter call. Each call starts its own interpreter and shuts it
// down before returning, so the module's top-level code runs once per conversion
// and no interpreter state leaks from one conversion into the next.
#include "metadata/InjectMetadata.h"

// Python.h must come first: it sets feature macros the C library headers read.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>

namespace vistorb {
namespace {

constexpr const char* kModuleName = "metadata_utils";
constexpr const char* kFunctionName = "inject_metadata";

// The interpreter is one per process: calls from different jobs never overlap.
std::mutex& InterpreterMutex() {
  static std::mutex mutex;
  return mutex;
}

struct DecRef {
  void operator()(PyObject* object) const { Py_XDECREF(object); }
};
// An owned (new) reference.
using PyRef = std::unique_ptr<PyObject, DecRef>;

// Started and shut down by scope, on the calling thread. The configuration is
// isolated: the system's standard library, no PYTHON* environment variables, no
// change to the process's locale or environment (other threads of ours keep
// running meanwhile), and no signal handlers (the command line handles Ctrl-C).
class Interpreter {
 public:
  Interpreter() {
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    config.install_signal_handlers = 0;
    const PyStatus status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    started_ = !PyStatus_Exception(status);
    if (!started_ && status.err_msg != nullptr) std::fprintf(stderr, "%s\n", status.err_msg);
  }
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;
  ~Interpreter() {
    if (started_) Py_FinalizeEx();
  }

  bool Started() const { return started_; }

 private:
  bool started_ = false;
};

// The traceback, on the interpreter's stderr, for developers. Unlike PyErr_Print
// this never ends the process when the module raised SystemExit.
void PrintPendingError() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  if (type == nullptr) return;
  PyErr_NormalizeException(&type, &value, &traceback);
  const PyRef ownedType(type), ownedValue(value), ownedTraceback(traceback);
  PyErr_Display(type, value, traceback);
}

PyRef PathObject(const std::string& pathBytes) {
  return PyRef(PyUnicode_DecodeFSDefaultAndSize(pathBytes.data(),
                                                static_cast<Py_ssize_t>(pathBytes.size())));
}

// Puts the module folder first on sys.path, as an object, so that no other module
// of that name on the system is found before ours.
bool AddToModuleSearchPath(const std::filesystem::path& moduleFolder) {
  PyObject* searchPath = PySys_GetObject("path");  // borrowed
  const PyRef folder = PathObject(moduleFolder.string());
  if (searchPath == nullptr || !PyList_Check(searchPath) || !folder) return false;
  return PyList_Insert(searchPath, 0, folder.get()) == 0;
}

bool CallInjectMetadata(const std::string& inputPath, const std::string& outputPath,
                        const std::filesystem::path& moduleFolder) {
  if (!AddToModuleSearchPath(moduleFolder)) return false;
  const PyRef module(PyImport_ImportModule(kModuleName));
  if (!module) return false;
  const PyRef function(PyObject_GetAttrString(module.get(), kFunctionName));
  if (!function) return false;
  const PyRef input = PathObject(inputPath);
  const PyRef output = PathObject(outputPath);
  if (!input || !output) return false;
  // The returned value is never examined: returning normally is success.
  const PyRef result(
      PyObject_CallFunctionObjArgs(function.get(), input.get(), output.get(), nullptr));
  return result != nullptr;
}

}  // namespace

std::filesystem::path FindMetadataModuleFolder() {
  const std::filesystem::path besideWorkingDirectory = "./Python27/metadata_modual";
  std::error_code error;
  if (std::filesystem::is_directory(besideWorkingDirectory, error)) return besideWorkingDirectory;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return besideWorkingDirectory;
  return program.parent_path().parent_path() / "share" / "vistorb" / "metadata_modual";
}

bool InjectMetadata(const std::string& inputPath, const std::string& outputPath) {
  return InjectMetadata(inputPath, outputPath, FindMetadataModuleFolder());
}

bool InjectMetadata(const std::string& inputPath, const std::string& outputPath,
                    const std::filesystem::path& moduleFolder) {
  const std::lock_guard lock(InterpreterMutex());
  const Interpreter interpreter;
  if (!interpreter.Started()) return false;
  const bool succeeded = CallInjectMetadata(inputPath, outputPath, moduleFolder);
  if (!succeeded) PrintPendingError();
  return succeeded;
}

}  // namespace vistorb
