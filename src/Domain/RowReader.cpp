#include "Domain/RowReader.h"

namespace quorin {

RowReader::~RowReader() = default;

} // namespace quorin
