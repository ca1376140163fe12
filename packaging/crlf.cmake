# cmake -DIN=file -DOUT=file -P crlf.cmake: a copy with Windows line ends, for Notepad.
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
