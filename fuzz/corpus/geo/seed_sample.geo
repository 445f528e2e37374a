FileHeader "SBG Object Text v2.01", "Coordinate Document"
begin
  FileInfo "Application", "Halvok Terrain"
  FileInfo "Trovn"
end
PointList
begin
	Point "",6643030.500000,597015.125000,100.750000,"1000","",""
	begin
		AttributeList
		begin
			Attribute "S_OBJID","FP1"
		end
	end
	Point "",6643080.000000,597090.000000,98.500000,"1000","",""
	begin
		AttributeList
		begin
			Attribute "S_OBJID","FP2"
		end
	end
end
LineList
begin
	Line "1001",0,"4120"
	begin
		PointList
		begin
			Point "",6643020.250000,597010.500000,12.500000,"","",""
			Point "",6643020.250000,597060.000000,12.500000,"","R","30"
			Point "",6643040.000000,597080.000000,12.500000,"","",""
			Point "",6643045.500000,597120.125000,12.500000,"","",""
		end
	end
	Line "1002",0,"4121"
	begin
		PointList
		begin
			Point "",6643005.000000,597005.000000,101.250000,"","R","25"
			Point "",6643005.000000,597045.000000,103.750000,"","",""
			Point "",6643010.000000,597065.000000,104.000000,"","",""
		end
	end
end
AttributeList
