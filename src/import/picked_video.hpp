#pragma once
#include <memory>

#include "core/guarded.hpp"

namespace dubdesk {

struct PickedFilm;  // the film picked for import

// The managed state of the film pick: a shared handle, null while nothing is picked.
struct PickedVideo {
  Guarded<std::shared_ptr<PickedFilm>> pick;
};

}  // namespace dubdesk
