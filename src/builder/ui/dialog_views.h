// The builder's three secondary windows. Each is shown while its model says so and follows it;
// the main window calls these when a model asks to be shown.
#pragma once

#include "builder/ui/edit_file_view.h"
#include "builder/ui/new_release_view.h"
#include "builder/ui/options_view.h"
