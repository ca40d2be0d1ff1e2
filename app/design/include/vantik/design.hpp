// design.hpp: `vantik design`, the form designer in the browser: the host
// started as the design environment, the form (a file, or a new Form1), and
// the designer's page and JSON API on the server of `vantik serve` (its
// security rules, limits, queue to the loop and frame stream).
//
// Errors: each is said as "vantik design: ..." naming the option or file;
// a request the API refuses gets its status and {"error": "..."}.
#pragma once

#include <string>

#include "vantik/cli.hpp"

namespace vk::app {

// The HTML of the designer's page (built from app/design/web/designer.html).
extern const char* const kDesignPage;

// Designs options.form until Ctrl-C, SIGTERM or --for, serving the page on
// options.bind and options.port with `token` (ServeToken). Unsaved changes
// are then kept in the recovery file beside the form. Returns the exit
// status.
int Design(const Options& options, const std::string& token);

// The recovery file of a form: ".NAME.vantik-recover" in the form's folder
// (for a new form, "Form1.frm" in the current folder).
[[nodiscard]] std::string RecoveryPath(const std::string& formPath);

}  // namespace vk::app
