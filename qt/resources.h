#pragma once
// The pictures in resources/nelvarin.qrc. They live in a static library, whose
// resource object the linker would drop unless someone refers to it.
void LoadNelvarinResources();
