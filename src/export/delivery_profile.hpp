#pragma once
// Delivery profiles: how loud a finished mix must be for one kind of destination.
namespace dubdesk {

// How a master's level is measured: integrated loudness (LUFS), the RMS level of the whole
// file (dB), or not at all (the mix is delivered as mixed).
enum class MeasureKind { Lufs, Rms, None };

struct DeliveryProfile {
  MeasureKind measure = MeasureKind::Lufs;
};

}  // namespace dubdesk
