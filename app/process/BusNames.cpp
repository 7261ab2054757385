/*
 * Builds a name unique to one process: pid 4242 gives org.mpris.MediaPlayer2.fm.instance4242.
 */
#include "app/process/BusNames.h"

namespace fm {

QString mprisInstanceName(qint64 pid) {
    return QStringLiteral("%1.instance%2").arg(kMprisBusName).arg(pid);
}

}  // namespace fm
