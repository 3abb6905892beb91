#pragma once

// The compiled-in resource collections (fonts; tool; firmware with picture and settings;
// translations) live in a static library, so they have to be registered explicitly.
void register_resources();
void unregister_resources();
