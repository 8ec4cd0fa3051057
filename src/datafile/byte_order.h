// The data-file layer's number encoding is the platform's coding header.
#pragma once

#include "platform/coding.h"
