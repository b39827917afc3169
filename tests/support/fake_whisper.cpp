/*
 * Fills the shim's table with functions that answer from a FakeWhisper and note their arguments in
 * it. The functions capture nothing, so loading and voice detection reach the fake through one
 * global pointer, which its constructor sets. Loading hands out a context that remembers its
 * owner, and the later calls on that context find the fake there. A fake must therefore exist
 * before the first call and outlive its contexts.
 */
#include "support/fake_whisper.hpp"

#include <algorithm>
#include <cassert>

namespace dubdesk::testing {
namespace {

// Set and cleared without a lock, and used without a null check by the calls that have no context.
FakeWhisper* current = nullptr;

struct FakeContext {
  FakeWhisper* owner;
};

// The cast holds only for pointers that load_model below handed out; they never point to a real
// whisper context.
FakeWhisper& of(whisper_context* ctx) { return *reinterpret_cast<FakeContext*>(ctx)->owner; }

// Both lookups use at(), so a wrong index throws. A negative one becomes a huge size_t and throws
// too.
const FakeToken& token_at(whisper_context* ctx, int segment, int token) {
  return of(ctx).segments.at(static_cast<std::size_t>(segment)).at(static_cast<std::size_t>(token));
}

WhisperShim make_shim() {
  WhisperShim shim;
  shim.load_model = [](const char* path) -> whisper_context* {
    // The path is noted before the outcome is decided, so failed loads are listed as well, while
    // contexts_made counts successes only.
    current->loaded_paths.emplace_back(path);
    if (current->during_load) current->during_load();
    if (!current->loads) return nullptr;
    ++current->contexts_made;
    return reinterpret_cast<whisper_context*>(new FakeContext{current});
  };
  shim.transcribe = [](whisper_context* ctx, const float*, int count, const char* language,
                       int threads, asr_abort_callback abort, void* data) {
    FakeWhisper& fake = of(ctx);
    fake.language = language;
    fake.threads = threads;
    fake.samples = count;
    fake.recognitions.emplace_back(count, language);
    // Runs before the abort callback is asked, so a test can cancel here and see the answer
    // change.
    if (fake.during_transcribe) fake.during_transcribe();
    // The answer is only recorded. What recognition returns is rc, whatever the callback said.
    fake.abort_answer = abort(data);
    return fake.rc;
  };
  shim.token_info = [](whisper_context* ctx, int segment, int token, int* id, float* p,
                       std::int64_t* t0, std::int64_t* t1) {
    const FakeToken& t = token_at(ctx, segment, token);
    *id = t.id;
    *p = t.p;
    *t0 = t.t0;
    *t1 = t.t1;
  };
  shim.detect_language = [](whisper_context* ctx, const float*, int count, int threads,
                            float* probability) {
    FakeWhisper& fake = of(ctx);
    fake.samples = count;
    fake.threads = threads;
    *probability = fake.detected_p;
    return fake.detected_language;
  };
  shim.vad_segments = [](const char* path, const float*, int count, int threads, float* spans,
                         int capacity) {
    current->vad_path = path;
    current->samples = count;
    current->threads = threads;
    current->vad_capacity = capacity;
    // Each span takes two floats, a start and an end. With capacity 2 and six floats scripted,
    // four are written; the count returned is still vad_found, which need not match.
    const std::size_t room = 2 * static_cast<std::size_t>(capacity);
    std::copy_n(current->vad_pairs.begin(), std::min(room, current->vad_pairs.size()), spans);
    return current->vad_found;
  };
  shim.free = [](whisper_context* ctx) {
    auto* context = reinterpret_cast<FakeContext*>(ctx);
    // The owner is read from the context, so the count must come before the delete.
    ++context->owner->contexts_freed;
    delete context;
  };
  shim.token_eot = [](whisper_context* ctx) { return of(ctx).eot; };
  shim.n_segments = [](whisper_context* ctx) {
    const FakeWhisper& fake = of(ctx);
    // A scripted count may differ from the real number of segments; asking for tokens past the
    // real ones then throws.
    return fake.segment_count.value_or(static_cast<int>(fake.segments.size()));
  };
  shim.n_tokens = [](whisper_context* ctx, int segment) {
    return static_cast<int>(of(ctx).segments.at(static_cast<std::size_t>(segment)).size());
  };
  shim.token_text = [](whisper_context* ctx, int segment, int token) {
    // The pointer belongs to the scripted token and lasts only while the segments stay unchanged.
    return token_at(ctx, segment, token).text.c_str();
  };
  shim.lang_id = [](whisper_context* ctx) { return of(ctx).lang_id; };
  shim.lang_str = [](int id) -> const char* {
    static const char* const codes[] = {"en", "zh", "de"};
    return id >= 0 && id < 3 ? codes[id] : nullptr;
  };
  return shim;
}

}  // namespace

FakeWhisper::FakeWhisper() {
  assert(current == nullptr);
  current = this;
}

FakeWhisper::~FakeWhisper() { current = nullptr; }

const WhisperShim& FakeWhisper::shim() const {
  // Built once and shared by every fake. That works because the table holds no fake of its own.
  static const WhisperShim shim = make_shim();
  return shim;
}

}  // namespace dubdesk::testing
