// The tensor library's worker threads per run: one pool, started once and kept across the
// run's graphs (the voice-activity detector computes one graph per 32 ms window, the
// recogniser and the translator one per encoder pass and decoded token). The library's own
// thread starts are counted through the linker (-Wl,--wrap=pthread_create on this
// executable): every call from the statically linked library passes here.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <vector>

#include "auto/translate/t5_tensors.hpp"
#include "auto/translate/translate_line.hpp"
#include "core/job/job_ticket.hpp"
#include "infer/whisper_model.hpp"
#include "infer/whisper_shim.hpp"
#include "native/tiny_models.hpp"
#include "native/translator_files.hpp"
#include "support/temp_folder.hpp"

namespace {

std::atomic<int> started{0};

}  // namespace

extern "C" int __real_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
extern "C" int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                                     void* (*body)(void*), void* argument) {
  started.fetch_add(1);
  return __real_pthread_create(thread, attributes, body, argument);
}

namespace dubdesk {
namespace {

constexpr int kThreads = 4;

TEST(WorkerThreads, OnePoolPerRunHoweverManyGraphs) {
  testing::TempFolder folder;
  const auto detector = testing::make_detector(folder / "vad.bin", "everywhere");
  const auto recognizer = testing::make_recognizer(folder / "asr.bin", "q8_0");
  const WhisperShim& shim = linked_whisper_shim();
  // 10 s: about 310 windows of the detector, each its own graph.
  const std::vector<float> sound(10 * 16000, 0.0f);
  std::vector<float> spans(2 * 200);

  started = 0;
  EXPECT_GE(shim.vad_segments(detector.c_str(), sound.data(), static_cast<int>(sound.size()), kThreads,
                              spans.data(), 200),
            1);
  EXPECT_LE(started.load(), kThreads - 1) << "detector";

  auto model = load_whisper_model(shim, recognizer);
  ASSERT_TRUE(model) << error_text(model.error());
  started = 0;
  const JobCounter counter;
  JobTicket ticket = counter.begin();
  EXPECT_EQ(shim.transcribe(model->context(), sound.data(), 3 * 16000, "auto", kThreads, nullptr, nullptr), 0);
  EXPECT_EQ(shim.transcribe(model->context(), sound.data(), 3 * 16000, "en", kThreads, nullptr, nullptr), 0);
  EXPECT_LE(started.load(), kThreads - 1) << "recogniser, two calls on one model";

  testing::TranslatorFiles files;
  files.write(testing::successor_t5(testing::successor_config(), testing::successor_chain({"\u2581п", "р", "и"})),
              testing::successor_config(), testing::crafted_tokenizer());
  auto translator = load_translator(files.weights, files.tokenizer, files.config);
  ASSERT_TRUE(translator) << translator.error().params.dump();
  translator->model->threads = kThreads;
  started = 0;
  for (const char* line : {"good morning", "a second line"}) {
    auto translated = translate_line(*translator, line, ticket);
    ASSERT_TRUE(translated) << translated.error().params.dump();
  }
  EXPECT_LE(started.load(), kThreads - 1) << "translator, two lines";
}

}  // namespace
}  // namespace dubdesk
