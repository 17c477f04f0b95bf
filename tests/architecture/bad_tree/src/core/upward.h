// A core header that reaches upwards and into Qt.
#include <QString>
#include "configurator/common/path_text.h"
#include "core/util/error.h"
