#pragma once

#include <QString>

// The maker's service addresses of the editions that share the viewer's
// host. Only HTTPS is used to reach them.
namespace qvdefs {

// The packages list that the update check and the reachability check fetch.
QString defaultPackagesUrl();
// The base, ending in "/", of the web link folder of the start page.
QString defaultLinksUrl();

} // namespace qvdefs
