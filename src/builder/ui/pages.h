// The editor's three pages, one file each.
#pragma once

#include <memory>

#include "builder/ui/page_view.h"

namespace qh::builder::ui {

std::unique_ptr<PageView> makeDetailsPage(MainView& main);
std::unique_ptr<PageView> makeFilesPage(MainView& main);
std::unique_ptr<PageView> makeRegistryPage(MainView& main);

}  // namespace qh::builder::ui
