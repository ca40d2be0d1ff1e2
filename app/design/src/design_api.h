// design_api.h: the designer's JSON API. What needs no platform (the route,
// the JSON) is looked at on the server's thread; everything else runs on the
// loop through vk::platform::RunOnLoop and is answered from there. Routes
// the designer does not have (keys, a frame as PNG) go to the API of
// `vantik serve`.
//
// While a control's About box is open every change is refused with 409:
// the page takes no design action until the box is closed (by a click on
// its pixels, POST /api/click, or a key, POST /api/keys).
#pragma once

#include "design_state.h"
#include "vantik/serve/serve_api.h"
#include "vantik/session.hpp"

namespace vk::app {

class DesignApi {
 public:
  // The design and the session (whose sign the serve API's routes name)
  // must outlive every request handed to the API.
  DesignApi(DesignState& design, Session& session) : design_(design), serve_(session), session_(session) {}
  // On the server's thread; answers through `respond`, from the loop.
  void Handle(HttpRequest request, Responder respond);

 private:
  DesignState& design_;
  ServeApi serve_;
  Session& session_;
};

}  // namespace vk::app
