// The FTP client's input with every password masked.
#pragma once

#include <string>
#include <string_view>

namespace corvane::profiles {

/// `control`, input of the FTP client, with every password masked as
/// mask_ftp_passwords masks it. When `host_given` (the host came from the PARM
/// or a TSO FTP command) a login of bare records begins with the user id;
/// otherwise its first record may be the host or the user id.
std::string mask_ftp_input(std::string_view control, bool host_given);

}  // namespace corvane::profiles
