# The installer's file name in the data folder: the last path segment of its download address
# (query and fragment left out); empty when the address ends in "/".
function(orvx_installer_file_name out url)
  string(REGEX REPLACE "[?#].*$" "" path "${url}")
  string(REGEX REPLACE "^.*/" "" name "${path}")
  set(${out} "${name}" PARENT_SCOPE)
endfunction()
