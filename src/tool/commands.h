// The tool's commands. The interpreter has checked the number of words before it calls one.
#pragma once

#include "tool/units.h"

// On whole images.
tool_result cmd_attach(tool_words words);
tool_result cmd_block(tool_words words);
tool_result cmd_dir(tool_words words);
tool_result cmd_dos_command(tool_words words);
tool_result cmd_format(tool_words words);
tool_result cmd_info(tool_words words);
tool_result cmd_name(tool_words words);
tool_result cmd_unit(tool_words words);
tool_result cmd_validate(tool_words words);

// On files.
tool_result cmd_copy(tool_words words);
tool_result cmd_delete(tool_words words);
tool_result cmd_extract(tool_words words);
tool_result cmd_p00save(tool_words words);
tool_result cmd_read(tool_words words);
tool_result cmd_rename(tool_words words);
tool_result cmd_write(tool_words words);

// On GEOS Convert files.
tool_result cmd_geosread(tool_words words);
tool_result cmd_geoswrite(tool_words words);

// On archives and tapes.
tool_result cmd_tape(tool_words words);
tool_result cmd_unlynx(tool_words words);
tool_result cmd_zcreate(tool_words words);
