#pragma once
// The message boxes belong to the processing, which shows its failures in
// them; front ends that only want the boxes may include them from here.
#include "process/message_box.h"
