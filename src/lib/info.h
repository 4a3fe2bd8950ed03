// The texts that both programs show about themselves.
#pragma once

extern const char info_license_text[];
extern const char info_warranty_text[];
extern const char info_contrib_text[];
