/*
 * Builds the JSON device lists from one host. A failed listing becomes an AudioDevices error with
 * the layer's text, while a single device that lacks what its entry needs is skipped. The input
 * list asks for the default device first, so that it can mark the matching entry.
 */
#include "audio/device_lists.hpp"

namespace dubdesk {
namespace {

AppError devices_error(const DeviceError& failure) {
  return error_new(ErrorCode::AudioDevices).with_detail(failure.text);
}

}  // namespace

Result<Json> list_input_devices(AudioHost& host) {
  std::optional<std::string> default_id;
  auto fallback = host.default_input();
  // A server that does not answer would not list the devices either.
  if (!fallback && fallback.error().no_answer) return Unexpected(devices_error(fallback.error()));
  // With no default device, or a failure other than a missing answer, default_id stays empty and
  // every entry says false.
  if (fallback && *fallback) default_id = (*fallback)->id();

  auto inputs = host.input_devices();
  if (!inputs) return Unexpected(devices_error(inputs.error()));
  Json list = Json::array();
  for (const DevicePtr& input : *inputs) {
    auto id = input->id();
    if (!id) continue;
    Json entry = Json::object();
    entry["id"] = *id;
    entry["label"] = input->label();
    entry["default"] = default_id && *default_id == *id;
    list.push_back(std::move(entry));
  }
  return list;
}

Result<Json> list_output_devices(AudioHost& host) {
  auto outputs = host.output_devices();
  if (!outputs) return Unexpected(devices_error(outputs.error()));
  Json list = Json::array();
  for (const DevicePtr& output : *outputs) {
    auto config = output->default_output_config();
    if (!config) continue;
    Json entry = Json::object();
    entry["label"] = output->label();
    entry["channels"] = config->channels;
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace dubdesk
