// Reference cut points for the supervised bins of vidlo-csv, computed with
// Weka's weka.filters.supervised.attribute.Discretize at its default
// settings (Fayyad and Irani's MDL criterion). Not built or run by CI; its
// output is committed as tests/csv/data/mdl-weka-cuts.tsv:
//   javac -cp /usr/share/java/weka.jar MdlCuts.java
//   java -cp /usr/share/java/weka.jar:. MdlCuts TABLE.csv CLASS ... > mdl-weka-cuts.tsv
// Each line: table file name, column, cut points joined by ';' ("-" for none).
import weka.core.Instances;
import weka.core.converters.ConverterUtils.DataSource;
import weka.filters.Filter;
import weka.filters.supervised.attribute.Discretize;

public class MdlCuts {
  public static void main(String[] args) throws Exception {
    for (int a = 0; a + 1 < args.length; a += 2) {
      Instances data = DataSource.read(args[a]);
      data.setClass(data.attribute(args[a + 1]));
      Discretize filter = new Discretize();
      filter.setInputFormat(data);
      Filter.useFilter(data, filter);
      String table = new java.io.File(args[a]).getName();
      for (int i = 0; i < data.numAttributes(); ++i) {
        if (i == data.classIndex() || !data.attribute(i).isNumeric()) continue;
        double[] cuts = filter.getCutPoints(i);
        StringBuilder line = new StringBuilder(table + "\t" + data.attribute(i).name() + "\t");
        if (cuts == null || cuts.length == 0) line.append("-");
        else for (int c = 0; c < cuts.length; ++c) line.append(c > 0 ? ";" : "").append(Double.toString(cuts[c]));
        System.out.println(line);
      }
    }
  }
}
