// Loading and unloading of the module file.
#pragma once

// Called when the module is loaded: finds the module's own file and folder and lets
// written files be opened with the desktop's program.
void vCnvModuleAttach();
// Called when the module is unloaded: frees the process-wide scratch ring, also when
// contexts were never freed.
void vCnvModuleDetach();
