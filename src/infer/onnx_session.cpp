/*
 * Wraps the C API of ONNX Runtime behind two move-only classes. Opening a model makes or reuses
 * the process environment, creates a session, and stores the first input's dimensions and the
 * output names, so later questions about them need no runtime call. A run wraps the caller's
 * floats in a tensor, executes the session and returns one output that owns its memory. Statuses
 * pass through one helper whose empty string means success, which lets a sequence of calls share
 * one error string and skip the rest after a failure. Without the speech libraries the same
 * interface compiles, but open and run fail.
 */
#include "infer/onnx_session.hpp"

#if DUBDESK_ONNX
#include <onnxruntime_c_api.h>

#include <mutex>
#endif

namespace dubdesk {

#if DUBDESK_ONNX
namespace {

// The function table is fetched on the first call; initialisation of a local static is thread-safe
// in C++.
const OrtApi& ort() {
  static const OrtApi* api = OrtGetApiBase()->GetApi(ORT_API_VERSION);
  return *api;
}

// The runtime's text of a failed call; empty for success. The status is released.
std::string ort_failure(OrtStatus* status) {
  // The C API reports success as a null status, so there is nothing to release here.
  if (status == nullptr) return {};
  // The message belongs to the status and must be copied before the release below.
  std::string text = ort().GetErrorMessage(status);
  ort().ReleaseStatus(status);
  // An empty message would read as success to the callers, so a failure always gets some text.
  return text.empty() ? std::string("ONNX Runtime failed") : text;
}

// The one environment of the process, made on first use and kept to its end.
tl::expected<OrtEnv*, std::string> ort_environment() {
  // Threads that arrive during creation wait for it. The outcome is kept either way: after a
  // failure, later calls return the same error without another attempt.
  static std::once_flag once;
  static OrtEnv* env = nullptr;
  static std::string error;
  std::call_once(once, [] { error = ort_failure(ort().CreateEnv(ORT_LOGGING_LEVEL_ERROR, "dubdesk", &env)); });
  if (!error.empty()) return tl::unexpected(error);
  return env;
}

// Owns one runtime handle for a scope. The API writes the handle through `&x.ptr`; if that call
// fails the pointer stays null and nothing is released. Copying is deleted because two owners
// would release the handle twice.
template <class T, void (*Release)(T*)>
struct OrtOwned {
  T* ptr = nullptr;
  OrtOwned() = default;
  OrtOwned(const OrtOwned&) = delete;
  OrtOwned& operator=(const OrtOwned&) = delete;
  ~OrtOwned() {
    if (ptr != nullptr) Release(ptr);
  }
};

// The API's release calls are pointers in a table known only at run time, which cannot be template
// arguments; these functions can.
void ort_release_options(OrtSessionOptions* p) { ort().ReleaseSessionOptions(p); }
void ort_release_type_info(OrtTypeInfo* p) { ort().ReleaseTypeInfo(p); }
void ort_release_memory_info(OrtMemoryInfo* p) { ort().ReleaseMemoryInfo(p); }
void ort_release_value(OrtValue* p) { ort().ReleaseValue(p); }
void ort_release_shape(OrtTensorTypeAndShapeInfo* p) { ort().ReleaseTensorTypeAndShapeInfo(p); }

}  // namespace

// The session together with what open read from it. `first_input` without a value means the
// dimensions were not obtained, while an empty vector is a tensor with no dimensions.
struct OnnxSession::Model {
  OrtSession* session = nullptr;
  std::optional<std::vector<std::int64_t>> first_input;
  std::vector<std::string> outputs;
  ~Model() {
    if (session != nullptr) ort().ReleaseSession(session);
  }
};

// `floats` points into the memory of `value`, so it is valid only while this object lives. Moving
// an OnnxTensor moves just the pointer to this object, and the span stays valid.
struct OnnxTensor::Value {
  OrtValue* value = nullptr;
  std::span<const float> floats;
  ~Value() {
    if (value != nullptr) ort().ReleaseValue(value);
  }
};

bool onnx_runtime_built() { return true; }

tl::expected<OnnxSession, std::string> OnnxSession::open(const std::filesystem::path& file,
                                                         int threads) {
  // The environment must exist before any session can be created in it.
  auto env = ort_environment();
  if (!env) return tl::unexpected(env.error());
  OrtOwned<OrtSessionOptions, ort_release_options> options;
  std::string error = ort_failure(ort().CreateSessionOptions(&options.ptr));
  if (error.empty()) error = ort_failure(ort().SetSessionGraphOptimizationLevel(options.ptr, ORT_ENABLE_ALL));
  if (error.empty()) error = ort_failure(ort().SetIntraOpNumThreads(options.ptr, threads));
  // Operators run one after another: no second pool beside the operators' own.
  if (error.empty()) error = ort_failure(ort().SetSessionExecutionMode(options.ptr, ORT_SEQUENTIAL));
  if (error.empty()) error = ort_failure(ort().SetInterOpNumThreads(options.ptr, 1));
  // Idle workers sleep rather than spin: between calls and at every step's end they would
  // hold the processors that our own threads and the tools beside the model need, and a
  // worker that loses its processor to one of them holds the whole step up.
  for (const char* spinning : {"session.intra_op.allow_spinning", "session.inter_op.allow_spinning"}) {
    if (error.empty()) error = ort_failure(ort().AddSessionConfigEntry(options.ptr, spinning, "0"));
  }
  // Allocated before the session so that the handle has an owner as soon as the runtime writes it.
  auto model = std::make_unique<Model>();
  if (error.empty()) error = ort_failure(ort().CreateSession(*env, file.c_str(), options.ptr, &model->session));
  if (!error.empty()) return tl::unexpected(error);

  size_t inputs = 0;
  // From here on failures are not errors of open: the session is usable, and the dimensions or
  // names are merely left out.
  if (!ort_failure(ort().SessionGetInputCount(model->session, &inputs)).empty()) inputs = 0;
  if (inputs > 0) {
    OrtOwned<OrtTypeInfo, ort_release_type_info> info;
    ONNXType type = ONNX_TYPE_UNKNOWN;
    const OrtTensorTypeAndShapeInfo* tensor = nullptr;
    size_t count = 0;
    // `tensor` is a view into `info` and is not released itself; it may be used only while `info`
    // lives.
    if (ort_failure(ort().SessionGetInputTypeInfo(model->session, 0, &info.ptr)).empty() &&
        ort_failure(ort().GetOnnxTypeFromTypeInfo(info.ptr, &type)).empty() && type == ONNX_TYPE_TENSOR &&
        ort_failure(ort().CastTypeInfoToTensorInfo(info.ptr, &tensor)).empty() && tensor != nullptr &&
        ort_failure(ort().GetDimensionsCount(tensor, &count)).empty()) {
      std::vector<std::int64_t> dims(count);
      if (ort_failure(ort().GetDimensions(tensor, dims.data(), count)).empty()) model->first_input = std::move(dims);
    }
  }
  size_t outputs = 0;
  OrtAllocator* allocator = nullptr;
  if (ort_failure(ort().GetAllocatorWithDefaultOptions(&allocator)).empty() &&
      ort_failure(ort().SessionGetOutputCount(model->session, &outputs)).empty()) {
    for (size_t i = 0; i < outputs; ++i) {
      char* name = nullptr;
      // A name that cannot be read is skipped, and has_output then answers false for it.
      if (!ort_failure(ort().SessionGetOutputName(model->session, i, allocator, &name)).empty()) continue;
      model->outputs.emplace_back(name);
      (void)ort_failure(ort().AllocatorFree(allocator, name));
    }
  }
  return OnnxSession(std::move(model));
}

tl::expected<OnnxTensor, std::string> OnnxSession::run(const char* input,
                                                       std::span<const std::int64_t> shape,
                                                       std::span<const float> values,
                                                       const char* output) const {
  OrtOwned<OrtMemoryInfo, ort_release_memory_info> memory;
  std::string error = ort_failure(ort().CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &memory.ptr));
  if (!error.empty()) return tl::unexpected(error);
  // The tensor refers to the caller's floats without copying them, so `values` must outlive the
  // run. Its length must cover the shape: {1, 16000} needs 16000 floats, passed as 64000 bytes.
  OrtOwned<OrtValue, ort_release_value> tensor;
  // The runtime only reads an input tensor.
  error = ort_failure(ort().CreateTensorWithDataAsOrtValue(
      memory.ptr, const_cast<float*>(values.data()), values.size_bytes(), shape.data(), shape.size(),
      ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &tensor.ptr));
  if (!error.empty()) return tl::unexpected(error);
  auto result = std::make_unique<OnnxTensor::Value>();
  const OrtValue* inputs[] = {tensor.ptr};
  // `result->value` is null on entry, which makes the runtime allocate the output; the result owns
  // it from then on, also on the error returns below.
  error = ort_failure(ort().Run(model_->session, nullptr, &input, inputs, 1, &output, 1, &result->value));
  if (!error.empty()) return tl::unexpected(error);

  OrtOwned<OrtTensorTypeAndShapeInfo, ort_release_shape> info;
  ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
  size_t count = 0;
  void* data = nullptr;
  error = ort_failure(ort().GetTensorTypeAndShape(result->value, &info.ptr));
  if (error.empty()) error = ort_failure(ort().GetTensorElementType(info.ptr, &type));
  // Checked before the cast to float below, which would misread the bytes of any other element
  // type.
  if (error.empty() && type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
    error = std::string("output ") + output + " is not a 32-bit float tensor";
  }
  if (error.empty()) error = ort_failure(ort().GetTensorShapeElementCount(info.ptr, &count));
  if (error.empty()) error = ort_failure(ort().GetTensorMutableData(result->value, &data));
  if (!error.empty()) return tl::unexpected(error);
  // The count is the product of all dimensions, so a 1x4x8 output gives 32 floats in one flat
  // span.
  result->floats = {static_cast<const float*>(data), count};
  return OnnxTensor(std::move(result));
}

std::span<const float> OnnxTensor::values() const { return value_->floats; }

#else  // a build without the speech libraries

// Empty definitions complete the types, which the unique_ptr members need for their destructors.
struct OnnxSession::Model {};
struct OnnxTensor::Value {};

bool onnx_runtime_built() { return false; }

tl::expected<OnnxSession, std::string> OnnxSession::open(const std::filesystem::path&, int) {
  return tl::unexpected(std::string("ONNX Runtime is not in this build"));
}

tl::expected<OnnxTensor, std::string> OnnxSession::run(const char*, std::span<const std::int64_t>,
                                                       std::span<const float>, const char*) const {
  return tl::unexpected(std::string("ONNX Runtime is not in this build"));
}

std::span<const float> OnnxTensor::values() const { return {}; }

#endif

// The special members are defined here because destroying the unique_ptr needs the complete Model.
// A moved-from session holds null and may only be assigned to or destroyed.
OnnxSession::OnnxSession(std::unique_ptr<Model> model) : model_(std::move(model)) {}
OnnxSession::OnnxSession(OnnxSession&&) noexcept = default;
OnnxSession& OnnxSession::operator=(OnnxSession&&) noexcept = default;
OnnxSession::~OnnxSession() = default;

std::optional<std::vector<std::int64_t>> OnnxSession::first_input_dims() const {
#if DUBDESK_ONNX
  return model_->first_input;
#else
  return std::nullopt;
#endif
}

bool OnnxSession::has_output(std::string_view name) const {
#if DUBDESK_ONNX
  // Names are compared exactly, including case.
  for (const auto& output : model_->outputs) {
    if (output == name) return true;
  }
#else
  (void)name;
#endif
  return false;
}

// As with the session, a moved-from tensor has no value, and its floats must not be asked for.
OnnxTensor::OnnxTensor(std::unique_ptr<Value> value) : value_(std::move(value)) {}
OnnxTensor::OnnxTensor(OnnxTensor&&) noexcept = default;
OnnxTensor& OnnxTensor::operator=(OnnxTensor&&) noexcept = default;
OnnxTensor::~OnnxTensor() = default;

}  // namespace dubdesk
