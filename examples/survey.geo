FileHeader "SBG Object Text v2.01", "Coordinate Document"
begin
  FileInfo "Application", "Field survey"
  FileInfo "Trovn"
end
PointList
begin
	Point "100",6600100.000000,500100.000000,12.340000,"2100","",""
	begin
		AttributeList
		begin
			Attribute "Instrument","TS16"
		end
	end
	Point "101",6600110.500000,500105.250000,12.500000,"2100","","kum"
end
LineList
begin
	Line "1",0,"4120"
	begin
		PointList
		begin
			Point "1a",6600000.000000,500000.000000,10.000000,"4120","R","30"
			Point "1b",6600000.000000,500020.000000,10.200000,"4120","",""
			Point "1c",6600015.000000,500040.000000,10.500000,"4120","",""
		end
	end
	Line "2",0,"4300"
	begin
		PointList
		begin
			Point "",6600050.000000,500050.000000,11.000000,"","",""
			Point "",6600050.000000,500070.000000,11.000000,"","",""
			Point "",6600070.000000,500070.000000,11.000000,"","",""
			Point "",6600050.000000,500050.000000,11.000000,"","",""
		end
	end
	Line "3",1,"3020"
	begin
		PointList
		begin
			Point "",6600200.000000,500200.000000,0.000000,"","",""
			Point "",6600200.000000,500230.000000,0.000000,"","",""
			Point "",6600230.000000,500230.000000,0.000000,"","",""
		end
	end
end
AttributeList
