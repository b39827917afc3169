// The input and output lists over the scripted device layer.
#include <gtest/gtest.h>

#include "audio/fake_audio.hpp"
#include "support/json_values.hpp"
#include "support/invoke_harness.hpp"

namespace dubdesk::testing {
namespace {

// The id is built from the label, so the labels used here give distinct devices. An error passed
// as the config becomes the device's answer when asked for its output format; the input side keeps
// the spec's default.
std::shared_ptr<FakeDevice> output(std::string label, DeviceResult<DeviceConfig> config) {
  FakeDeviceSpec spec{"out:" + label, label};
  spec.output = std::move(config);
  return std::make_shared<FakeDevice>(std::move(spec));
}

TEST(DeviceLists, ListInTheLayersOrderMarkTheDefaultAndLeaveOutWhatCannotBeUsed) {
  InvokeHarness harness;
  auto system = std::make_shared<FakeSystem>();
  harness.state().manage(std::shared_ptr<AudioSystem>(system));
  auto usb = std::make_shared<FakeDevice>(FakeDeviceSpec{"fake:usb", "Microphone"});
  auto line = std::make_shared<FakeDevice>(FakeDeviceSpec{"fake:line", "Microphone"});
  // It has a label but no id, and it stands between the two usable inputs, so the expected lists
  // show it skipped without disturbing the order of its neighbours.
  auto nameless = std::make_shared<FakeDevice>(FakeDeviceSpec{std::nullopt, "No id"});
  system->spec.inputs = {usb, nameless, line};
  system->spec.outputs = {output("Speakers", DeviceConfig{2, 48000, SampleFormat::F32}),
                          output("Odd", tl::unexpected(DeviceError{"no mix format"})),
                          output("Surround", DeviceConfig{6, 48000, SampleFormat::F32})};

  struct Case {
    std::string name;
    std::function<void(FakeSystemSpec&)> arrange;
    std::string inputs;
    std::string outputs;
  };
  // Output entries carry no default mark, so this same list is expected wherever the outputs
  // themselves are left alone, even when asking for the default input fails. The device whose
  // config is an error is absent from it.
  const std::string both =
      R"([{"label":"Speakers","channels":2},{"label":"Surround","channels":6}])";
  const Case cases[] = {
      {"the default is marked", [&](FakeSystemSpec& s) { s.default_input = line; },
       R"([{"id":"fake:usb","label":"Microphone","default":false},)"
       R"({"id":"fake:line","label":"Microphone","default":true}])", both},
      {"a new default is marked on the next call", [&](FakeSystemSpec& s) { s.default_input = usb; },
       R"([{"id":"fake:usb","label":"Microphone","default":true},)"
       R"({"id":"fake:line","label":"Microphone","default":false}])", both},
      {"no default input", [&](FakeSystemSpec& s) { s.default_input = nullptr; },
       R"([{"id":"fake:usb","label":"Microphone","default":false},)"
       R"({"id":"fake:line","label":"Microphone","default":false}])", both},
      {"a default without an identifier marks none",
       [&](FakeSystemSpec& s) { s.default_input = nameless; },
       R"([{"id":"fake:usb","label":"Microphone","default":false},)"
       R"({"id":"fake:line","label":"Microphone","default":false}])", both},
      {"no devices at all", [&](FakeSystemSpec& s) { s.inputs.clear(); s.outputs.clear(); },
       "[]", "[]"},
      {"the listing fails",
       [&](FakeSystemSpec& s) { s.list_failure = DeviceError{"server gone"}; },
       R"({"code":"audio.devices","params":{"detail":"server gone"}})",
       R"({"code":"audio.devices","params":{"detail":"server gone"}})"},
      {"a server that does not answer is not asked twice",
       [&](FakeSystemSpec& s) { s.default_failure = DeviceError{"no answer", true}; },
       R"({"code":"audio.devices","params":{"detail":"no answer"}})", both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one system, so each must start from a spec with no default input and no
    // failures. The copy holds the same device pointers, so clearing the lists in one case loses
    // no device for the next.
    FakeSystemSpec saved = system->spec;
    c.arrange(system->spec);
    const Reply inputs = harness.invoke("audio_inputs");
    const Reply outputs = harness.invoke("audio_outputs");
    // A failed command puts its error object in the same value, so one comparison serves lists and
    // failures alike. A mismatch here does not end the test, so the restore below still runs.
    EXPECT_EQ(inputs.value, parse(c.inputs));
    EXPECT_EQ(outputs.value, parse(c.outputs));
    system->spec = saved;
  }
}

}  // namespace
}  // namespace dubdesk::testing
