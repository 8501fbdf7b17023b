#pragma once
// Support staff switch the log on in "zpd.ini" beside the component:
//   [log]
//   enable=1
// and then find it as "update.log" in the product's Data\Log folder.

namespace log_settings {

// Reads the settings once per process; later calls do nothing.
void ApplyOnce();

}  // namespace log_settings
