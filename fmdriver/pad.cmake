# Pads FILE with zero bytes to exactly SIZE bytes; fails when it is larger.
file(SIZE ${FILE} size)
if(size GREATER SIZE)
  message(FATAL_ERROR "${FILE} is ${size} bytes, more than the ${SIZE} the driver image may take")
endif()
execute_process(COMMAND truncate -s ${SIZE} ${FILE} COMMAND_ERROR_IS_FATAL ANY)
