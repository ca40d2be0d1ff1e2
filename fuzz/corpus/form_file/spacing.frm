' saved by hand
version 2.00   ' the version

BEGIN Form Form1	' the form
Caption="A"'c
  begin Lumaro  L1
  end  ' of L1
end