// The web site's base address, alone in its object: a bundle built for the tests links a
// definition of its own (see q3_add_bundle), and the linker then never takes this one.
#include "update/UpdateCheck.h"

const char kWebSiteBaseUrl[] = Q3_WEBSITE_BASE_URL;
