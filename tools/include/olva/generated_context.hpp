// The application's built-in context, generated at build time from config/ and the built page.
#pragma once

#include <velmo/context.hpp>

namespace olva {
velmo::Context create_generated_context();
}
