// design.cpp: `vantik design`: the form designer in the browser.
#include "commands.h"
#include "vantik/design.hpp"
#include "vantik/serve.hpp"

namespace vk::app::commands {

int Design(const Options& o) {
  std::string token, error;
  if (!ServeToken(o, &token, &error)) {
    Say("design", error);
    return 2;
  }
  return app::Design(o, token);
}

}  // namespace vk::app::commands
