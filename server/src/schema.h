#pragma once
#include "db.h"

namespace olva {

// Creates the tables on a fresh database; a database that already has them is left as it is.
void create_schema(Db& db);

}  // namespace olva
