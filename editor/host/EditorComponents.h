#pragma once
// The three component classes the editor serves, registered at library start in this
// order, each with extra value 0.

namespace quen::host {

void RegisterEditorComponents();

// Method 101 of the service component, and what weInitDLL does after loading servers:
// starts the plug-in manager link with the audio plug-in folder and gives it the
// editor's own document type. False (after message 230) when the link cannot start.
bool StartPluginManagerLink();

// The processing plug-in catalogue from the loaded component servers, once per process:
// the program folder is the library's own, the language the profile's.
void BuildPluginCatalogue();

} // namespace quen::host
