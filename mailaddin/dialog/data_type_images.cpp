/*
 * Takes a data type's image number straight from wxsupport's list mapping.
 */
#include "mailaddin/dialog/data_type_images.h"

#include "wxsupport/list_image_index.h"

namespace trimora_mail {

int DataTypeImage(TrimoraDataType type) noexcept { return wxsupport::ListImageOf(type); }

}  // namespace trimora_mail
